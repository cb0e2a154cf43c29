#pragma once

#include "Pexora/probes/PXArpService.h"
#include "Pexora/probes/PXDiscoveryServiceInfo.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXOnvifProbeMatch.h"
#include "Pexora/probes/PXRtspProbeResult.h"
#include "Pexora/probes/PXSSDPDevice.h"
#include "Pexora/probes/PXWebFingerprint.h"
#include "Pexora/probes/PXWebFingerprintResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

// The seam between the scanner and the probes of a scan. The scanner asks its PXScanProbes for
// every probe it runs and every question it asks of the network, so a test can hand it a scripted
// set (PXScriptedScanProbes) while the application uses the real probes (PXScanProbes::real()).
//
// Every probe delivers whole lists through a signal that may be emitted on any thread; the
// scanner receives them queued on its own thread. Probe objects are created, used and destroyed on
// the scanner's thread; their methods return at once.

// The ARP sweep of one scan.
class PXScanArpSweep : public QObject
{
    Q_OBJECT
public:
    // Begins the sweep; `finished` follows exactly once, when it has ended (also after stop()).
    virtual void start() = 0;
    // Ends the sweep early.
    virtual void stop() = 0;
    // The neighbours of the newest table read.
    virtual QList<PXArpService> lastServices() const = 0;

Q_SIGNALS:
    void servicesChanged(const QList<PXArpService> &services);
    void finished();
};

// One DNS-SD browse in one domain, for one service type or for the service-type meta-query.
class PXScanServiceBrowser : public QObject
{
    Q_OBJECT
public:
    virtual void start() = 0;
    // Forgets every service and ends the stream: nothing is emitted afterwards.
    virtual void stop() = 0;
    // The services present, in order of arrival.
    virtual PXDiscoveryServiceList services() const = 0;
    // False when the browse could not run (no DNS-SD daemon to ask, or it refused).
    virtual bool isBrowsing() const = 0;

Q_SIGNALS:
    void servicesChanged(const PXDiscoveryServiceList &services);
};

// The SSDP discovery of one scan.
class PXScanSSDPDiscovery : public QObject
{
    Q_OBJECT
public:
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void devicesChanged(const QList<PXSSDPDevice> &devices);
};

// One scan's hold on the process-wide ONVIF prober. Destroying it ends the scan's subscription;
// the prober itself goes on for the next scan.
class PXScanOnvifSubscription : public QObject
{
    Q_OBJECT
public:
    // Forgets the matches of earlier scans (synchronously on the prober's queue); delivers nothing.
    virtual void resetMatches() = 0;
    // Takes a fresh subscription to the prober's match maps; they arrive as `matchesChanged`.
    virtual void subscribe() = 0;
    virtual void start() = 0;
    // Stops the shared prober (its matches stay until the next reset).
    virtual void stop() = 0;

Q_SIGNALS:
    void matchesChanged(const PXOnvifProbeMatchMap &matches);
};

// What one host's service probe asks, and what it found.
struct PXScanHostProbePlan {
    QList<PXWebFingerprint::Endpoint> webEndpoints;
    QList<quint16> rtspPorts;
    std::chrono::milliseconds rtspTimeout{2000};
    friend bool operator==(const PXScanHostProbePlan &, const PXScanHostProbePlan &) = default;
};

struct PXScanHostProbeOutcome {
    QList<PXRtspProbeResult> rtsp;       // in the order the ports answered
    QList<PXWebFingerprintResult> web;   // in the fingerprint's order
    bool cancelled = false;              // cancelled before it ended: nothing to apply
};

// A running host probe; cancel() may be called from any thread, any number of times.
class PXScanHostProbe
{
public:
    virtual ~PXScanHostProbe() = default;
    virtual void cancel() = 0;
};

class PXScanProbes
{
public:
    virtual ~PXScanProbes() = default;

    // The probes of the application.
    static std::shared_ptr<PXScanProbes> real();

    // The network, as the scan sees it.
    virtual QStringList multicastInterfaces() const { return PXLocalNetwork::multicastInterfaces(); }
    virtual QList<PXLocalNetwork::IPv4Interface> ipv4Interfaces() const { return PXLocalNetwork::ipv4Interfaces(); }
    virtual bool isLocalHost(const QString &host) const { return PXLocalNetwork::isLocalHost(host); }
    // Distinct candidate hosts of the scan interfaces (own addresses left out), counted in address
    // order up to `cap`: the same interfaces always give the same count.
    virtual int candidateHostCount(int cap) const;
    // False when the sweep cannot cover every host of the subnet of an interface that carries a
    // default route: wider than the sweep's budget, or too wide to be a scan interface at all.
    // Other subnets cut short by the budget are only logged.
    virtual bool sweepCoversSubnets(int perInterface, int total) const;
    // Whether a usable default route exists. Without one the ONVIF prober does not probe.
    virtual bool hasDefaultRoute() const;

    virtual std::unique_ptr<PXScanArpSweep> makeArpSweep() = 0;
    virtual std::unique_ptr<PXScanServiceBrowser> makeBrowser(const QString &domain, const QString &type) = 0;
    virtual std::unique_ptr<PXScanSSDPDiscovery> makeSSDPDiscovery() = 0;
    virtual std::unique_ptr<PXScanOnvifSubscription> subscribeOnvif() = 0;

    // Probes one host's web endpoints and RTSP ports at the same time. `done` runs exactly once,
    // on any thread: with what was found, or marked cancelled after the probe's cancel().
    virtual std::shared_ptr<PXScanHostProbe> probeHost(const QString &host, const PXScanHostProbePlan &plan,
                                                       std::function<void(PXScanHostProbeOutcome)> done) = 0;
};
