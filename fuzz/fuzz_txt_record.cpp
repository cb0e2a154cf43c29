// Feeds arbitrary bytes to the DNS-SD TXT record decoder, as a device on the network may send them.
#include "Pexora/probes/PXDiscovery.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QMap<QString, QString> map = PXDiscovery::parseTXTRecord(data, qsizetype(size));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A key and its value come from one string of at most 255 bytes.
        if (it.key().size() + it.value().size() > 255)
            __builtin_trap();
    }
    return 0;
}
