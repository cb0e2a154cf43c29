/*
 * Declares the item that wraps one RTSP probe result. Its type defaults to rtsp, but a caller may
 * file it under another section type.
 */
#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/PXRtspProbeResult.h"

// One port that answered RTSP; a description offering video makes it a confirmed camera.
class PXScannerRtspItem final : public PXScannerItem
{
public:
    explicit PXScannerRtspItem(const PXRtspProbeResult &result, PXScannerItemType type = PXScannerItemType::rtsp);

    const PXRtspProbeResult &result() const { return m_result; }

    // address:port, e.g. 192.168.1.30:554.
    QString id() const override;
    QString name() const override;
    QString desc() const override;
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override { return m_result.address; }
    QStringList addrs() const override { return {m_result.address}; }
    PXDeviceClassification classification() const override;
    // Follows the same video test as classification(): 95 goes with confirmedCamera and 55 with
    // possibleCamera.
    int confidence() const override { return m_result.hasVideo ? 95 : 55; }
    QList<PXDeviceEvidence> evidence() const override;

private:
    PXRtspProbeResult m_result;
    PXScannerItemType m_type;
};
