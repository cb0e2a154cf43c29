/*
 * Presents one browsed DNS-SD service as a scan item, reading every value from the shared service
 * object at call time rather than storing it. name() prefers a model TXT entry, desc() joins the
 * service type and port, and classification() matches substrings of the service type. confidence()
 * and evidence() are both derived from classification(), so changing its matching moves the
 * percentage and the evidence strength together.
 */
#include "Pexora/engine/PXScannerBonjourItem.h"

#include "Pexora/engine/PXTextOrder.h"

#include <algorithm>

PXScannerBonjourItem::PXScannerBonjourItem(PXDiscoveryServiceInfoPtr service, PXScannerItemType type)
    : m_service(std::move(service))
    , m_type(type)
{
    Q_ASSERT(m_service);
}

QString PXScannerBonjourItem::name() const
{
    // TXT keys arrive lower-cased from the browser; the lookup itself is exact.
    const QMap<QString, QString> txt = m_service->txt();
    // The key "model" is tried before "md"; the first key present wins even if its value is empty,
    // and with neither key the service's info() text is the name.
    for (const QLatin1String key : {QLatin1String("model"), QLatin1String("md")}) {
        const auto it = txt.constFind(key);
        if (it != txt.constEnd())
            return *it;
    }
    return m_service->info();
}

QString PXScannerBonjourItem::desc() const
{
    const quint16 port = m_service->port();
    // A zero port means no port is known, so only the type is shown; type _http._tcp on port 80
    // gives "_http._tcp · 80".
    if (port == 0)
        return m_service->type();
    return m_service->type() + QStringLiteral(" \u00B7 ") + QString::number(port);
}

std::optional<QString> PXScannerBonjourItem::addr() const
{
    const QStringList list = m_service->addrs();
    if (list.isEmpty())
        return std::nullopt;
    return list.front();
}

PXDeviceClassification PXScannerBonjourItem::classification() const
{
    // Lower-casing makes the match case-insensitive: "_Axis-Video._tcp" is a likely camera (80),
    // while "_rtsp._tcp" only matches in the second loop and is a possible camera (45).
    const QString type = m_service->type().toLower();
    for (const char *camera : {"axis-video", "psia", "onvif"}) {
        if (type.contains(QLatin1String(camera)))
            return PXDeviceClassification::likelyCamera;
    }
    for (const char *possible : {"_rtsp", "_cgi"}) {
        if (type.contains(QLatin1String(possible)))
            return PXDeviceClassification::possibleCamera;
    }
    return PXDeviceClassification::other;
}

int PXScannerBonjourItem::confidence() const
{
    switch (classification()) {
    case PXDeviceClassification::likelyCamera: return 80;
    case PXDeviceClassification::possibleCamera: return 45;
    default: return 0;
    }
}

QList<PXDeviceEvidence> PXScannerBonjourItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(2);
    const S advertised = classification() == PXDeviceClassification::other ? S::informational : S::moderate;
    list.append({QStringLiteral("Bonjour"),
                 QStringLiteral("Advertises ") + m_service->type() + QStringLiteral(" on port ")
                     + QString::number(m_service->port()),
                 advertised});

    // The TXT entry is added only when there are entries; they are re-sorted with
    // PXTextOrder::less instead of the map's own key order, then shown as key=value pairs joined
    // by commas.
    const QMap<QString, QString> txt = m_service->txt();
    if (!txt.isEmpty()) {
        QList<QPair<QString, QString>> entries;
        entries.reserve(txt.size());
        for (auto it = txt.cbegin(); it != txt.cend(); ++it)
            entries.append({it.key(), it.value()});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto &a, const auto &b) { return PXTextOrder::less(a.first, b.first); });
        QStringList parts;
        parts.reserve(entries.size());
        for (const auto &[key, value] : std::as_const(entries))
            parts.append(key + QLatin1Char('=') + value);
        list.append({QStringLiteral("Bonjour TXT"), parts.join(QLatin1String(", ")), S::informational});
    }
    return list;
}
