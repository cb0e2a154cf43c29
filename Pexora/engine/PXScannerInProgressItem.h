#pragma once

#include "Pexora/engine/PXScannerItem.h"

// Stands in a source's list while that source has found nothing yet. Its identity is the title of
// its item type, so a source has at most one distinguishable placeholder.
class PXScannerInProgressItem final : public PXScannerItem
{
public:
    PXScannerInProgressItem(const QString &name, PXScannerItemType type,
                            PXDeviceClassification classification = PXDeviceClassification::unknown,
                            int confidence = 0, const QList<PXDeviceEvidence> &evidence = {});

    QString id() const override;
    QString name() const override { return m_name; }
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override { return std::nullopt; }
    QStringList addrs() const override { return {}; }
    bool isResolved() const override { return false; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return m_evidence; }

private:
    QString m_name;
    PXScannerItemType m_type;
    PXDeviceClassification m_classification;
    int m_confidence;
    QList<PXDeviceEvidence> m_evidence;
};
