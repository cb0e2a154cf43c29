/*
 * Turns one neighbour-table entry into a scanner item: it keeps the entry with a caller-chosen
 * type, classification and confidence, and reports fixed informational evidence rows.
 */
#include "Pexora/engine/PXScannerArpItem.h"

PXScannerArpItem::PXScannerArpItem(const PXArpService &service, PXScannerItemType type,
                                   PXDeviceClassification classification, int confidence)
    : m_service(service)
    , m_type(type)
    , m_classification(classification)
    , m_confidence(confidence)
{
}

QString PXScannerArpItem::desc() const
{
    return QStringLiteral("-");
}

QList<PXDeviceEvidence> PXScannerArpItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(3);
    list.append({QStringLiteral("Neighbor table"), QStringLiteral("Device address observed on the local network"),
                 S::informational});
    // Each optional field adds its row only when present, so an address-only entry yields one row
    // and a full entry three.
    if (m_service.macAddress)
        list.append({QStringLiteral("MAC address"), *m_service.macAddress, S::informational});
    if (m_service.vendor)
        list.append({QStringLiteral("Vendor"), *m_service.vendor, S::informational});
    return list;
}
