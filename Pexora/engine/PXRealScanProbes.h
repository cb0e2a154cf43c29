#pragma once

#include "Pexora/engine/PXScanProbes.h"

#include <memory>

class QThread;

// The probes of the application behind the scanner's seam: the ARP sweep, the DNS-SD browsers,
// SSDP discovery, the process-wide ONVIF prober, and the web fingerprint and RTSP probes of each
// host, which run on one thread of their own ("PXScanner.serviceProbes"): they are asynchronous,
// so one event loop serves every host probe in flight.
class PXRealScanProbes final : public PXScanProbes
{
public:
    PXRealScanProbes();
    ~PXRealScanProbes() override;

    std::unique_ptr<PXScanArpSweep> makeArpSweep() override;
    std::unique_ptr<PXScanServiceBrowser> makeBrowser(const QString &domain, const QString &type) override;
    std::unique_ptr<PXScanSSDPDiscovery> makeSSDPDiscovery() override;
    std::unique_ptr<PXScanOnvifSubscription> subscribeOnvif() override;
    std::shared_ptr<PXScanHostProbe> probeHost(const QString &host, const PXScanHostProbePlan &plan,
                                               std::function<void(PXScanHostProbeOutcome)> done) override;

private:
    std::unique_ptr<QThread> m_serviceThread;
    QObject *m_serviceAnchor = nullptr; // lives on m_serviceThread; parent of the running host probes
};
