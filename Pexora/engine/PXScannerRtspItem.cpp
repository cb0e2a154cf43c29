/*
 * Presents one RTSP probe result as a scanner item. The address and port give its identity, the
 * server text names it when the result has one, and whether the session description offered video
 * decides the classification and the strength of the evidence. Each method reads the stored result
 * again; nothing is cached.
 */
#include "Pexora/engine/PXScannerRtspItem.h"

PXScannerRtspItem::PXScannerRtspItem(const PXRtspProbeResult &result, PXScannerItemType type)
    : m_result(result)
    , m_type(type)
{
}

QString PXScannerRtspItem::id() const
{
    return m_result.address + QLatin1Char(':') + QString::number(m_result.port);
}

QString PXScannerRtspItem::name() const
{
    const auto server = m_result.server();
    return server ? *server : m_result.address;
}

QString PXScannerRtspItem::desc() const
{
    return QStringLiteral("Verified RTSP service on port ") + QString::number(m_result.port);
}

PXDeviceClassification PXScannerRtspItem::classification() const
{
    return m_result.hasVideo ? PXDeviceClassification::confirmedCamera : PXDeviceClassification::possibleCamera;
}

QList<PXDeviceEvidence> PXScannerRtspItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(3);
    list.append({QStringLiteral("RTSP"),
                 QStringLiteral("The device returned an RTSP response on port ") + QString::number(m_result.port),
                 m_result.hasVideo ? S::strong : S::moderate});
    if (m_result.hasVideo)
        list.append({QStringLiteral("RTSP media"), QStringLiteral("The session description contains a video stream"),
                     S::strong});
    if (const auto server = m_result.server())
        list.append({QStringLiteral("RTSP server"), *server, S::informational});
    return list;
}
