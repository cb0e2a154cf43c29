// Feeds arbitrary datagrams to the WS-Discovery reply reader, as the prober does for every
// datagram that reaches port 3702.
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXWSDiscoveryMessage.h"

#include <cstddef>
#include <cstdint>

#include <net/if.h>

// A fixed interface list, so the locality test of service addresses is the same on every run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    using Raw = PXLocalNetwork::RawInterface;
    const QList<Raw> list{{QStringLiteral("eth0"), IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST,
                           QHostAddress(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("255.255.255.0"))}};
    PXLocalNetwork::setInterfaceSource([list] { return std::optional<QList<Raw>>(list); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const PXWSDiscoveryMessage::Document document = PXWSDiscoveryMessage::parseDatagram(datagram);
    if (!document)
        return 0;
    const PXOnvifProbeResponse response(0, std::nullopt, document);
    if (response.matches) {
        PXOnvifProbeMatch merged;
        for (const PXOnvifProbeMatch &match : *response.matches)
            merged = merged.merged(match);
    }
    return 0;
}
