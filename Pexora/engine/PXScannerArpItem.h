/*
 * Declares the scanner item for a neighbour-table entry, whose identity, name and addresses all
 * come from the entry's address, while type, classification and confidence are fixed at
 * construction.
 */
#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXArpService.h"

// A neighbour of the kernel's table: an address, maybe a hardware address and its vendor.
class PXScannerArpItem final : public PXScannerItem
{
public:
    // The defaults give a plain ARP item of unknown class with zero confidence; passing another
    // type files the same entry under a different item type.
    PXScannerArpItem(const PXArpService &service, PXScannerItemType type = PXScannerItemType::arp,
                     PXDeviceClassification classification = PXDeviceClassification::unknown, int confidence = 0);

    const PXArpService &service() const { return m_service; }

    // Both id and name are the address, so two entries with one address share an identity.
    QString id() const override { return m_service.addr; }
    QString name() const override { return m_service.addr; }
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override { return m_service.addr; }
    QStringList addrs() const override { return {m_service.addr}; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override;
    std::optional<QString> macAddress() const override { return m_service.macAddress; }
    std::optional<QString> vendor() const override { return m_service.vendor; }

private:
    PXArpService m_service;
    PXScannerItemType m_type;
    PXDeviceClassification m_classification;
    int m_confidence;
};
