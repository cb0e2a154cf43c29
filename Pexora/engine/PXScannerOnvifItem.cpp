/*
 * Turns an ONVIF discovery match into a scan item by reading the optional fields of the stored
 * match. The name, description and id each fall back through a fixed chain of fields. The host of
 * the first service address serves as both the main address and the hostname.
 */
#include "Pexora/engine/PXScannerOnvifItem.h"

namespace {

// The host as the URL carries it, percent-encoding kept.
QString hostOf(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded);
}

QString unknownAddress()
{
    // This is the fallback for both id() and desc(). Every match without an address gets this same
    // id, and ids decide item equality.
    return QStringLiteral("Unknown Address");
}

} // namespace

PXScannerOnvifItem::PXScannerOnvifItem(const PXOnvifProbeMatch &match, PXScannerItemType type,
                                       PXDeviceClassification classification, int confidence)
    : m_match(match)
    , m_type(type)
    , m_classification(classification)
    , m_confidence(confidence)
{
}

PXScannerOnvifItem PXScannerOnvifItem::fromMatch(const PXOnvifProbeMatch &match)
{
    return PXScannerOnvifItem(match, PXScannerItemType::onvif, PXDeviceClassification::confirmedCamera, 95);
}

PXScannerItemList PXScannerOnvifItem::fromMatches(const PXOnvifProbeMatchMap &matches)
{
    PXScannerItemList items;
    items.reserve(matches.size());
    for (const PXOnvifProbeMatch &match : matches)
        items.append(std::make_shared<PXScannerOnvifItem>(fromMatch(match)));
    return items;
}

std::optional<QString> PXScannerOnvifItem::firstHost() const
{
    // Only the first service address is consulted. If its URL has no host, later URLs are not
    // tried and there is no main address.
    if (!m_match.xaddrs || m_match.xaddrs->isEmpty())
        return std::nullopt;
    const QString host = hostOf(m_match.xaddrs->front());
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QString PXScannerOnvifItem::id() const
{
    return m_match.address ? *m_match.address : unknownAddress();
}

QString PXScannerOnvifItem::name() const
{
    // The chain is model, then device name, then hardware. The first field that is set wins even
    // if it is empty, and the first host names the device only when none is set.
    for (const auto *candidate : {&m_match.model, &m_match.deviceName, &m_match.hardware}) {
        if (*candidate)
            return **candidate;
    }
    if (const auto host = firstHost())
        return *host;
    return QStringLiteral("Unknown Device");
}

QString PXScannerOnvifItem::desc() const
{
    // Unlike the name chain, this one starts with the manufacturer and ends with the address text.
    for (const auto *candidate : {&m_match.manufacturer, &m_match.hardware, &m_match.location, &m_match.address}) {
        if (*candidate)
            return **candidate;
    }
    return unknownAddress();
}

QStringList PXScannerOnvifItem::addrs() const
{
    QStringList list;
    if (!m_match.xaddrs)
        return list;
    for (const QUrl &url : *m_match.xaddrs) {
        const QString host = hostOf(url);
        // URLs without a host are dropped, so the list can be shorter than xaddrs or empty.
        if (!host.isEmpty())
            list.append(host);
    }
    return list;
}

QList<PXDeviceEvidence> PXScannerOnvifItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(5);
    list.append({QStringLiteral("ONVIF"),
                 QStringLiteral("ONVIF network video device answered ")
                     + PXOnvifProbeMatch::text(m_match.discoveryVersion) + QStringLiteral(" discovery"),
                 S::strong});
    // Types, hardware, manufacturer and model are each added only when present, so the list holds
    // one to five entries; only hardware counts as moderate.
    if (!m_match.types.isEmpty())
        list.append({QStringLiteral("ONVIF types"), m_match.types.join(QLatin1String(", ")), S::strong});
    if (m_match.hardware)
        list.append({QStringLiteral("ONVIF hardware"), *m_match.hardware, S::moderate});
    if (m_match.manufacturer)
        list.append({QStringLiteral("ONVIF manufacturer"), *m_match.manufacturer, S::strong});
    if (m_match.model)
        list.append({QStringLiteral("ONVIF model"), *m_match.model, S::strong});
    return list;
}
