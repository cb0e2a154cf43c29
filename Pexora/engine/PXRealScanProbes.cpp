/*
 * Builds the real probes behind PXScanProbes: adapters that own one probe each and relay its
 * signals, an ONVIF adapter over the shared prober, and per-host runners on a dedicated
 * service-probe thread. probeHost creates a HostRunner, moves it to that thread and starts it
 * through its actor gate. The runner gathers the web fingerprint and the RTSP results and reports
 * once through its callback, either when all are in or as cancelled. Destroying PXRealScanProbes
 * quits and joins that thread, whose end deletes the anchor and the runners still parented to it.
 */
#include "Pexora/engine/PXRealScanProbes.h"

#include "Pexora/engine/PXActorGate.h"
#include "Pexora/probes/PXArpScanner.h"
#include "Pexora/probes/PXDiscovery.h"
#include "Pexora/probes/PXOnvifDeviceProber.h"
#include "Pexora/probes/PXRtspProbe.h"
#include "Pexora/probes/PXSSDPDiscovery.h"
#include "Pexora/probes/PXWebFingerprint.h"

#include <QThread>

namespace {

// Each adapter destroys its probe first: every probe's destruction joins the probe's thread, so
// nothing is relayed through an adapter that is being torn down.

class ArpSweep final : public PXScanArpSweep
{
public:
    ArpSweep()
        : m_sweep(std::make_unique<PXArpScanner>())
    {
        // Direct connections re-emit on whatever thread the sweep emits from.
        connect(m_sweep.get(), &PXArpScanner::servicesChanged, this, &PXScanArpSweep::servicesChanged,
                Qt::DirectConnection);
        connect(m_sweep.get(), &PXArpScanner::finished, this, &PXScanArpSweep::finished, Qt::DirectConnection);
    }
    ~ArpSweep() override { m_sweep.reset(); }

    void start() override { m_sweep->start(); }
    void stop() override { m_sweep->stop(); }
    QList<PXArpService> lastServices() const override { return m_sweep->resultGood(); }

private:
    std::unique_ptr<PXArpScanner> m_sweep;
};

class ServiceBrowser final : public PXScanServiceBrowser
{
public:
    ServiceBrowser(const QString &domain, const QString &type)
        : m_browser(std::make_unique<PXDiscovery::Browser>(domain, type))
    {
        connect(m_browser.get(), &PXDiscovery::Browser::servicesChanged, this,
                &PXScanServiceBrowser::servicesChanged, Qt::DirectConnection);
    }
    ~ServiceBrowser() override { m_browser.reset(); }

    void start() override { m_browser->start(); }
    void stop() override { m_browser->stop(); }
    PXDiscoveryServiceList services() const override { return m_browser->services(); }
    // True unless the browser reported that it could not run, so also before start.
    bool isBrowsing() const override { return !m_browser->couldNotRun(); }

private:
    std::unique_ptr<PXDiscovery::Browser> m_browser;
};

class SSDPDiscovery final : public PXScanSSDPDiscovery
{
public:
    SSDPDiscovery()
        : m_discovery(PXSSDPDiscovery::create())
    {
        connect(m_discovery.get(), &PXSSDPDiscovery::devicesChanged, this, &PXScanSSDPDiscovery::devicesChanged,
                Qt::DirectConnection);
    }
    ~SSDPDiscovery() override { m_discovery.reset(); }

    void start() override { m_discovery->start(); }
    void stop() override { m_discovery->stop(); }

private:
    PXSSDPDiscovery::Pointer m_discovery;
};

class OnvifSubscription final : public PXScanOnvifSubscription
{
public:
    ~OnvifSubscription() override
    {
        // A subscription that was never subscribed has no stream to cancel.
        if (m_stream)
            m_stream->cancel();
    }

    // Matches, start and stop all act on the one process-wide prober, not on this subscription.
    void resetMatches() override { PXOnvifDeviceProber::shared().resetMatches(); }
    void subscribe() override
    {
        m_stream = PXOnvifDeviceProber::shared().stateStream();
        // The shared prober emits on its own thread and outlives this subscription: a queued hop
        // lets a subscription be destroyed on its own thread without racing an emission.
        connect(m_stream.get(), &PXOnvifMatchStream::matchesChanged, this,
                &PXScanOnvifSubscription::matchesChanged, Qt::QueuedConnection);
    }
    void start() override { PXOnvifDeviceProber::shared().start(); }
    void stop() override { PXOnvifDeviceProber::shared().stop(); }

private:
    std::shared_ptr<PXOnvifMatchStream> m_stream;
};

// One host's probes, on the service-probe thread. Destroying it ends every fetch and RTSP probe
// still running (they are bound to it as their context).
class HostRunner final : public QObject
{
public:
    HostRunner(const QString &host, const PXScanHostProbePlan &plan, std::function<void(PXScanHostProbeOutcome)> done)
        : m_host(host)
        , m_plan(plan)
        , m_done(std::move(done))
        , m_gate(std::make_shared<PXActorGate>(this))
    {
    }
    ~HostRunner() override
    {
        // Closed first, so work posted from now on never reaches a runner being destroyed.
        m_gate->close();
        // Torn down with its thread before it ended: the caller still hears of it once.
        if (!m_finished)
            finish(true);
    }

    const PXActorGatePtr &gate() const { return m_gate; }

    // Parented to the anchor, so the end of the service thread deletes it. The closing
    // finishWhenDone can run more than once, since finish acts once, and deleteLater keeps `this`
    // valid if a callback already completed the runner.
    void run(QObject *anchor)
    {
        setParent(anchor);
        PXWebFingerprint::fingerprint(m_host, m_plan.webEndpoints, this, [this](QList<PXWebFingerprintResult> results) {
            m_outcome.web = std::move(results);
            m_webDone = true;
            finishWhenDone();
        });
        for (const quint16 port : m_plan.rtspPorts) {
            m_rtspProbes.append(PXRtspProbe::probeRtsp(m_host, port, m_plan.rtspTimeout, this,
                                                       [this](std::optional<PXRtspProbeResult> result) {
                                                           // A failed probe still counts toward completion but
                                                           // adds no result; results follow completion order,
                                                           // not port order.
                                                           if (result)
                                                               m_outcome.rtsp.append(*result);
                                                           ++m_rtspDone;
                                                           finishWhenDone();
                                                       }));
        }
        finishWhenDone();
    }

    void cancel()
    {
        if (m_finished)
            return;
        // The caller hears of the cancellation before the probes stop, with partial results
        // discarded.
        finish(true);
        // The fetches and exchanges end now, not at the deferred deletion: until then a connection
        // that completes could still send a request for a stopped scan.
        for (const PXRtspProbe::Handle &probe : std::as_const(m_rtspProbes))
            probe.cancel();
        // Deletes the runner's direct children now; callbacks that still arrive find m_finished
        // set.
        qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
        deleteLater();
    }

private:
    void finishWhenDone()
    {
        // Done once the web fingerprint has answered and each RTSP port has a callback.
        if (m_finished || !m_webDone || m_rtspDone < m_plan.rtspPorts.size())
            return;
        finish(false);
        // The destructor then sees m_finished and does not report again.
        deleteLater();
    }

    void finish(bool cancelled)
    {
        m_finished = true;
        if (cancelled)
            m_outcome = PXScanHostProbeOutcome{{}, {}, true};
        if (m_done)
            std::exchange(m_done, {})(std::move(m_outcome));
    }

    const QString m_host;
    const PXScanHostProbePlan m_plan;
    std::function<void(PXScanHostProbeOutcome)> m_done;
    const PXActorGatePtr m_gate;
    PXScanHostProbeOutcome m_outcome;
    bool m_webDone = false;
    qsizetype m_rtspDone = 0;
    QList<PXRtspProbe::Handle> m_rtspProbes;
    bool m_finished = false;
};

class HostProbe final : public PXScanHostProbe
{
public:
    HostProbe(PXActorGatePtr gate, HostRunner *runner)
        : m_gate(std::move(gate))
        , m_runner(runner)
    {
    }
    // The runner is reached only through its gate, which closes when the runner goes.
    void cancel() override
    {
        // Runs on the runner's thread; a runner that already finished returns at once.
        m_gate->post([runner = m_runner] { runner->cancel(); });
    }

private:
    PXActorGatePtr m_gate;
    HostRunner *m_runner;
};

} // namespace

std::shared_ptr<PXScanProbes> PXScanProbes::real()
{
    // Each call gives a fresh instance with its own service thread.
    return std::make_shared<PXRealScanProbes>();
}

PXRealScanProbes::PXRealScanProbes()
    : m_serviceThread(std::make_unique<QThread>())
{
    m_serviceThread->setObjectName(QStringLiteral("PXScanner.serviceProbes"));
    // The anchor has no parent; it lives on the service thread, where runners are parented to it.
    m_serviceAnchor = new QObject;
    m_serviceAnchor->moveToThread(m_serviceThread.get());
    // Deleted on its thread as it ends, taking the host probes still running with it.
    QObject::connect(m_serviceThread.get(), &QThread::finished, m_serviceAnchor, &QObject::deleteLater);
    m_serviceThread->start();
}

PXRealScanProbes::~PXRealScanProbes()
{
    m_serviceThread->quit();
    // Blocks until the service thread has ended, so no runner code runs after this returns.
    m_serviceThread->wait();
}

std::unique_ptr<PXScanArpSweep> PXRealScanProbes::makeArpSweep()
{
    return std::make_unique<ArpSweep>();
}

std::unique_ptr<PXScanServiceBrowser> PXRealScanProbes::makeBrowser(const QString &domain, const QString &type)
{
    return std::make_unique<ServiceBrowser>(domain, type);
}

std::unique_ptr<PXScanSSDPDiscovery> PXRealScanProbes::makeSSDPDiscovery()
{
    return std::make_unique<SSDPDiscovery>();
}

std::unique_ptr<PXScanOnvifSubscription> PXRealScanProbes::subscribeOnvif()
{
    return std::make_unique<OnvifSubscription>();
}

std::shared_ptr<PXScanHostProbe> PXRealScanProbes::probeHost(const QString &host, const PXScanHostProbePlan &plan,
                                                             std::function<void(PXScanHostProbeOutcome)> done)
{
    auto *runner = new HostRunner(host, plan, std::move(done));
    // Moved before anything is posted, so the start runs on the service thread.
    runner->moveToThread(m_serviceThread.get());
    PXActorGatePtr gate = runner->gate();
    QObject *anchor = m_serviceAnchor;
    // setParent happens on the service thread, where both runner and anchor live, as Qt requires
    // of parent and child.
    gate->post([runner, anchor] { runner->run(anchor); });
    // The handle holds the gate and a pointer it never dereferences itself; the runner's life does
    // not depend on it.
    return std::make_shared<HostProbe>(gate, runner);
}
