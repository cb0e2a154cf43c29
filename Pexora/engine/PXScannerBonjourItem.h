#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXDiscoveryServiceInfo.h"

// A browsed DNS-SD service. It keeps the browser's live service object rather than a copy, so each
// read shows the newest resolution state (each field read under the service's lock on its own).
class PXScannerBonjourItem final : public PXScannerItem
{
public:
    // service must not be null.
    explicit PXScannerBonjourItem(PXDiscoveryServiceInfoPtr service,
                                  PXScannerItemType type = PXScannerItemType::bonjour);

    const PXDiscoveryServiceInfoPtr &service() const { return m_service; }

    QString id() const override { return m_service->id(); }
    QString name() const override;
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override;
    QStringList addrs() const override { return m_service->addrs(); }
    PXDeviceClassification classification() const override;
    int confidence() const override;
    QList<PXDeviceEvidence> evidence() const override;
    std::optional<QString> hostname() const override { return m_service->host(); }

private:
    PXDiscoveryServiceInfoPtr m_service;
    PXScannerItemType m_type;
};
