/*
 * A placeholder row whose values are all fixed at construction; it has no addresses, reports
 * itself unresolved and always asks the user to wait.
 */
#include "Pexora/engine/PXScannerInProgressItem.h"

PXScannerInProgressItem::PXScannerInProgressItem(const QString &name, PXScannerItemType type,
                                                 PXDeviceClassification classification, int confidence,
                                                 const QList<PXDeviceEvidence> &evidence)
    : m_name(name)
    , m_type(type)
    , m_classification(classification)
    , m_confidence(confidence)
    , m_evidence(evidence)
{
}

QString PXScannerInProgressItem::id() const
{
    // For example, the device placeholder's id is "Network Devices".
    return PXScannerItemTypes::title(m_type);
}

QString PXScannerInProgressItem::desc() const
{
    return QStringLiteral("Please wait.");
}
