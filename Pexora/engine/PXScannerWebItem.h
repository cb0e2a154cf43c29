/*
 * Declares the item that groups all web fingerprint results of one host. The host address serves
 * as both its identity and its only address, and its type defaults to web.
 */
#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXWebFingerprintResult.h"

// Every web endpoint of one host that answered; camera terms on any page make it a likely camera.
class PXScannerWebItem final : public PXScannerItem
{
public:
    PXScannerWebItem(const QString &address, const QList<PXWebFingerprintResult> &results,
                     PXScannerItemType type = PXScannerItemType::web);

    const QString &address() const { return m_address; }
    const QList<PXWebFingerprintResult> &results() const { return m_results; }

    QString id() const override { return m_address; }
    QString name() const override;
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override { return m_address; }
    QStringList addrs() const override { return {m_address}; }
    PXDeviceClassification classification() const override;
    int confidence() const override;
    QList<PXDeviceEvidence> evidence() const override;

private:
    // True when any result lists camera terms. classification() and confidence() both work it out
    // again on every call instead of storing it.
    bool foundCameraTerms() const;

    QString m_address;
    QList<PXWebFingerprintResult> m_results;
    PXScannerItemType m_type;
};
