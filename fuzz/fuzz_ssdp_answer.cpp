// An SSDP answer datagram as a device sends it, through the discovery's answer parser.

#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXSSDPDiscovery.h"

#include <net/if.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A fixed interface list, so LOCATION hosts are judged without reading the system's.
    PXLocalNetwork::setInterfaceSource([] {
        PXLocalNetwork::RawInterface raw;
        raw.name = QStringLiteral("eth0");
        raw.flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
        raw.address = QHostAddress(QStringLiteral("192.168.1.10"));
        raw.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
        return std::optional<QList<PXLocalNetwork::RawInterface>>(QList{raw});
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<PXSSDPDevice> device = PXSSDPDiscovery::parseAnswer(datagram, QStringLiteral("192.168.1.20"))) {
        if (device->headers.size() > PXSSDPDiscovery::maxHeaders || device->id.isEmpty())
            __builtin_trap();
        (void)device->isCamera();
    }
    return 0;
}
