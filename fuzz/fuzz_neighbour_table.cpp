// Feeds arbitrary bytes to the neighbour table's netlink parser, as if the kernel had sent them.
#include "Pexora/probes/PXNeighbourTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PXNeighbourTable::Parsed parsed =
        PXNeighbourTable::parse(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const PXNeighbourTable::Entry &entry : parsed.entries) {
        // Each entry is a dotted quad and at most 32 hardware bytes.
        if (entry.address.size() > 15 || entry.hardware.size() > PXNeighbourTable::maxHardwareLength * 3)
            __builtin_trap();
    }
    return 0;
}
