#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXOnvifProbeMatch.h"

// A camera endpoint that answered ONVIF WS-Discovery, with its device information once read.
class PXScannerOnvifItem final : public PXScannerItem
{
public:
    PXScannerOnvifItem(const PXOnvifProbeMatch &match, PXScannerItemType type,
                       PXDeviceClassification classification, int confidence);

    // Only a camera answers ONVIF discovery: every reply is a confirmed camera at 95.
    static PXScannerOnvifItem fromMatch(const PXOnvifProbeMatch &match);
    // One item per value of the prober's map, in the map's order.
    static PXScannerItemList fromMatches(const PXOnvifProbeMatchMap &matches);

    const PXOnvifProbeMatch &match() const { return m_match; }

    QString id() const override;
    QString name() const override;
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override { return firstHost(); }
    QStringList addrs() const override;
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override;
    std::optional<QString> hostname() const override { return firstHost(); }

private:
    // The host of the first service address, when it has one.
    std::optional<QString> firstHost() const;

    PXOnvifProbeMatch m_match;
    PXScannerItemType m_type;
    PXDeviceClassification m_classification;
    int m_confidence;
};
