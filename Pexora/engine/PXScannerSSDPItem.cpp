/*
 * Turns one SSDP device record into a scanner item. Name and description each fall back through
 * the record's optional texts in a fixed order, ending at the sender address or a fixed label. The
 * host of the description URL is the preferred address, and the sender address is added to it. The
 * camera verdict taken once at construction drives the classification, the confidence and the
 * strength of the first evidence entry.
 */
#include "Pexora/engine/PXScannerSSDPItem.h"

namespace {

// Returns a reference to the first engaged candidate in list order, or to a static empty optional
// when none is set, so the texts of the record are not copied here.
const std::optional<QString> &firstPresent(std::initializer_list<const std::optional<QString> *> candidates)
{
    static const std::optional<QString> none;
    for (const auto *candidate : candidates) {
        if (*candidate)
            return *candidate;
    }
    return none;
}

} // namespace

PXScannerSSDPItem::PXScannerSSDPItem(const PXSSDPDevice &device, PXScannerItemType type)
    : m_device(device)
    , m_type(type)
    , m_isCamera(device.isCamera())
{
}

std::optional<QString> PXScannerSSDPItem::locationHost() const
{
    if (!m_device.location)
        return std::nullopt;
    // An empty host, as a relative URL gives, counts as no host, so addr() and addrs() fall back
    // to the sender address.
    const QString host = m_device.location->host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QString PXScannerSSDPItem::name() const
{
    const auto &found = firstPresent({&m_device.modelName, &m_device.friendlyName, &m_device.server,
                                      &m_device.searchTarget});
    return found ? *found : m_device.address;
}

QString PXScannerSSDPItem::desc() const
{
    const auto &found = firstPresent({&m_device.manufacturer, &m_device.deviceType, &m_device.searchTarget});
    return found ? *found : QStringLiteral("SSDP device");
}

std::optional<QString> PXScannerSSDPItem::addr() const
{
    if (const auto host = locationHost())
        return host;
    return m_device.address;
}

QStringList PXScannerSSDPItem::addrs() const
{
    QStringList list;
    if (const auto host = locationHost())
        list.append(*host);
    // Skips the sender address when the description URL names the same host, so the list holds one
    // or two distinct entries.
    if (!list.contains(m_device.address))
        list.append(m_device.address);
    return list;
}

PXDeviceClassification PXScannerSSDPItem::classification() const
{
    return m_isCamera ? PXDeviceClassification::likelyCamera : PXDeviceClassification::other;
}

int PXScannerSSDPItem::confidence() const
{
    return m_isCamera ? 85 : 0;
}

QList<PXDeviceEvidence> PXScannerSSDPItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(4);
    list.append({QStringLiteral("SSDP"),
                 m_device.searchTarget ? *m_device.searchTarget
                                       : QStringLiteral("Device answered an SSDP discovery request"),
                 m_isCamera ? S::moderate : S::informational});
    if (m_device.server)
        list.append({QStringLiteral("SSDP server"), *m_device.server, S::informational});
    if (m_device.manufacturer)
        list.append({QStringLiteral("UPnP manufacturer"), *m_device.manufacturer, S::moderate});
    if (m_device.modelName)
        list.append({QStringLiteral("UPnP model"), *m_device.modelName, S::moderate});
    return list;
}
