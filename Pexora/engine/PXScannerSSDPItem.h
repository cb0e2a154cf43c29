#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXSSDPDevice.h"

// A UPnP service that answered an M-SEARCH, with its description once read.
class PXScannerSSDPItem final : public PXScannerItem
{
public:
    explicit PXScannerSSDPItem(const PXSSDPDevice &device, PXScannerItemType type = PXScannerItemType::ssdp);

    const PXSSDPDevice &device() const { return m_device; }

    QString id() const override { return m_device.id; }
    QString name() const override;
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override;
    QStringList addrs() const override;
    PXDeviceClassification classification() const override;
    int confidence() const override;
    QList<PXDeviceEvidence> evidence() const override;

private:
    std::optional<QString> locationHost() const;

    PXSSDPDevice m_device;
    PXScannerItemType m_type;
    // The device never changes inside the item, so its camera test is made once: it joins and
    // lower-cases every text of the record, and the merge asks for the verdict on every snapshot.
    bool m_isCamera;
};
