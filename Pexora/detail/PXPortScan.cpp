#include "Pexora/detail/PXPortScan.h"

#include "Pexora/detail/PXDetailLog.h"
#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/engine/PXScanPolicy.h"
#include "Pexora/engine/PXScannerDelegate.h"
#include "Pexora/probes/PXLocalNetwork.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// The budget when the policy gives no answer at all: the lowest it ever gives.
constexpr int fallbackWindow = 10;

} // namespace

struct PXPortScan::Run {
    QList<int> ports;
    bool resetList = false;
    std::chrono::milliseconds timeout{0};
    std::function<void(bool cancelled)> done;

    QString host;
    int window = 0;
    int stride = 1;
    qsizetype next = 0;
    qsizetype answered = 0;
    QList<int> found;
    QHash<qsizetype, PXPortScanner::Handle> inFlight;
    QPointer<QFutureWatcher<int>> budget;
    bool launching = false;
    // Every probe checks that the address is local, twice; one interface read serves a burst.
    std::unique_ptr<PXLocalNetwork::InterfaceReuse> interfaces;

    qsizetype namesPending = 0;
    OpenPortList named;

    bool naming = false;
    bool cancelled = false;
    bool ended = false;
};

PXPortScan::PXPortScan(PXScannerDelegate *delegate, AddressSource address, QObject *parent)
    : PXPortScan(delegate, std::move(address), Config(), parent)
{
}

PXPortScan::PXPortScan(PXScannerDelegate *delegate, AddressSource address, Config config, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_address(std::move(address))
    , m_config(std::move(config))
{
}

PXPortScan::~PXPortScan()
{
    // Probes and name requests are bound to this object and end with it; the runs only need to
    // know, so that a probe's cancellation does not come back into a half-destroyed object.
    for (const auto &run : {m_quickRun, m_extendedRun}) {
        if (run) {
            run->cancelled = true;
            run->ended = true;
            run->interfaces.reset();
        }
    }
}

const QList<int> &PXPortScan::quickProbePorts()
{
    // Camera web interfaces, streaming and vendor control ports; the probes start in this order.
    static const QList<int> ports{22,   23,   53,   80,   81,   82,   88,   443,  554,   1020,  1021,  1024,
                                  5000, 5001, 7001, 7070, 7443, 7447, 8000, 8001, 8008,  8010,  8080,  8081,
                                  8088, 8443, 8554, 8888, 8899, 9000, 10554, 37777, 34567, 49152};
    return ports;
}

QList<int> PXPortScan::extendedProbePorts()
{
    return KnownPortIndex::shared().portsExcluding(quickProbePorts());
}

int PXPortScan::progressStride(qsizetype portCount)
{
    return portCount >= 200 ? int(portCount / 200) : 1;
}

OpenPortList PXPortScan::merge(const OpenPortList &current, const OpenPortList &found, bool resetList)
{
    OpenPortList combined = resetList ? found : current + found;
    OpenPortList merged;
    merged.reserve(combined.size());
    QSet<int> seen;
    for (const OpenPort &p : std::as_const(combined)) {
        if (!seen.contains(p.port)) {
            seen.insert(p.port);
            merged.append(p);
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const OpenPort &a, const OpenPort &b) { return a.port < b.port; });
    return merged;
}

bool PXPortScan::isQuickProbeRunning() const
{
    return m_quickRun && !m_quickRun->ended;
}

bool PXPortScan::isExtendedScanRunning() const
{
    return m_extendedRun && !m_extendedRun->ended;
}

void PXPortScan::runQuickProbe(std::function<void()> done)
{
    cancelQuickProbe();
    m_quickRun = makeRun(quickProbePorts(), true, [done = std::move(done)](bool) {
        if (done)
            done();
    });
    probePorts(m_quickRun);
}

void PXPortScan::cancelQuickProbe()
{
    if (m_quickRun)
        cancel(m_quickRun);
}

void PXPortScan::startExtendedScan()
{
    cancelExtendedScan();
    QPointer<PXPortScan> self(this);
    m_extendedRun = makeRun(extendedProbePorts(), false, [self](bool cancelled) {
        // Also when the scan ended at once for want of an address: it did run to its end.
        if (self && !cancelled)
            self->setHasRunExtendedPortScan(true);
    });
    probePorts(m_extendedRun);
}

void PXPortScan::cancelExtendedScan()
{
    if (m_extendedRun)
        cancel(m_extendedRun);
}

void PXPortScan::forgetExtendedScan()
{
    cancelExtendedScan();
    setHasRunExtendedPortScan(false);
}

std::shared_ptr<PXPortScan::Run> PXPortScan::makeRun(const QList<int> &ports, bool resetList,
                                                     std::function<void(bool)> done)
{
    auto run = std::make_shared<Run>();
    run->ports = ports;
    run->resetList = resetList;
    run->timeout = resetList ? m_config.quickTimeout : m_config.extendedTimeout;
    run->stride = progressStride(ports.size());
    run->done = std::move(done);
    return run;
}

void PXPortScan::probePorts(const std::shared_ptr<Run> &run)
{
    const std::optional<QString> address = m_address ? m_address() : std::nullopt;
    if (!address || address->isEmpty()) {
        if (run->resetList)
            setOpenPorts({});
        setLoading(false);
        end(run, false);
        return;
    }
    if (run->ports.isEmpty()) {
        setLoading(false);
        end(run, false);
        return;
    }
    run->host = *address;
    setLoading(true);
    setPortsChecked(0);

    QFuture<int> budget = m_config.budget ? m_config.budget() : PXScanPolicy::concurrencyBudget();
    auto *watcher = new QFutureWatcher<int>(this);
    run->budget = watcher;
    connect(watcher, &QFutureWatcher<int>::finished, this, [this, run, watcher] {
        watcher->deleteLater();
        if (run->ended)
            return;
        const QFuture<int> future = watcher->future();
        int window = future.resultCount() > 0 ? future.result() : fallbackWindow;
        if (window < 1) {
            qCWarning(lcDetail) << "scan policy gave a window of" << window << "- probing one port at a time";
            window = 1;
        }
        startProbing(run, window);
    });
    watcher->setFuture(budget);
}

void PXPortScan::startProbing(const std::shared_ptr<Run> &run, int window)
{
    run->window = window;
    run->interfaces = std::make_unique<PXLocalNetwork::InterfaceReuse>();
    qCDebug(lcDetail) << "probing" << run->ports.size() << "ports of" << run->host << "with a window of" << window;
    launch(run);
}

void PXPortScan::launch(const std::shared_ptr<Run> &run)
{
    // A probe never answers inside its own start, but a cancellation can: keep one launcher.
    if (run->launching)
        return;
    run->launching = true;
    const Probe probe = m_config.probe ? m_config.probe : Probe(&PXPortScanner::probePort);
    while (!run->ended && !run->cancelled && run->inFlight.size() < run->window && run->next < run->ports.size()) {
        const qsizetype index = run->next++;
        const int port = run->ports.at(index);
        if (port < 1 || port > 65535) {
            // Nothing to probe: answered, closed.
            recordAnswer(run, port, false);
            continue;
        }
        // Placed before the call, so an answer always finds its slot.
        run->inFlight.insert(index, PXPortScanner::Handle());
        const PXPortScanner::Handle handle =
            probe(run->host, quint16(port), run->timeout, this,
                  [this, run, index, port](bool open) { probeAnswered(run, index, port, open); });
        if (run->inFlight.contains(index))
            run->inFlight[index] = handle;
    }
    run->launching = false;
    if (!run->ended && !run->cancelled && !run->naming && run->inFlight.isEmpty()
        && run->next >= run->ports.size())
        nameFound(run);
}

void PXPortScan::probeAnswered(const std::shared_ptr<Run> &run, qsizetype index, int port, bool open)
{
    run->inFlight.remove(index);
    if (run->ended || run->cancelled || run->naming)
        return;
    recordAnswer(run, port, open);
    launch(run);
}

void PXPortScan::recordAnswer(const std::shared_ptr<Run> &run, int port, bool open)
{
    ++run->answered;
    if (open)
        run->found.append(port);
    const qsizetype total = run->ports.size();
    if (run->answered == total || run->answered % run->stride == 0)
        setPortsChecked(double(run->answered) / double(total));
}

void PXPortScan::nameFound(const std::shared_ptr<Run> &run)
{
    run->naming = true;
    run->namesPending = run->found.size();
    if (run->found.isEmpty() || !m_delegate) {
        for (int port : std::as_const(run->found))
            run->named.append(OpenPort{port, std::nullopt});
        publish(run);
        return;
    }
    // All at once: the names come from the scanner's index, not from the network.
    const QList<int> found = run->found;
    for (int port : found) {
        m_delegate->portDescriptions(port, this, [this, run, port](const QList<KnownPortEntry> &entries) {
            if (run->ended)
                return;
            run->named.append(OpenPort{port, entries.isEmpty() ? std::nullopt : std::optional(entries.front())});
            if (--run->namesPending == 0)
                publish(run);
        });
    }
}

void PXPortScan::publish(const std::shared_ptr<Run> &run)
{
    // Naming does not look at cancellation: what was found is kept.
    setOpenPorts(merge(m_openPorts, run->named, run->resetList));
    setLoading(false);
    end(run, run->cancelled);
}

void PXPortScan::cancel(const std::shared_ptr<Run> &run)
{
    if (run->ended || run->cancelled)
        return;
    run->cancelled = true;
    if (run->naming)
        return; // the merge still happens
    if (run->budget)
        run->budget->deleteLater();
    // Each cancellation answers at once; the answers find the run cancelled and are dropped.
    const QHash<qsizetype, PXPortScanner::Handle> inFlight = std::exchange(run->inFlight, {});
    for (const PXPortScanner::Handle &handle : inFlight)
        handle.cancel();
    // The list keeps what it showed, and the progress its last value.
    setLoading(false);
    end(run, true);
}

void PXPortScan::end(const std::shared_ptr<Run> &run, bool cancelled)
{
    if (run->ended)
        return;
    run->ended = true;
    run->interfaces.reset();
    if (run->done)
        std::exchange(run->done, nullptr)(cancelled);
}

void PXPortScan::setOpenPorts(const OpenPortList &ports)
{
    if (m_openPorts == ports)
        return;
    m_openPorts = ports;
    Q_EMIT openPortsChanged();
}

void PXPortScan::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT loadingChanged(loading);
}

void PXPortScan::setPortsChecked(double fraction)
{
    if (m_portsChecked == fraction)
        return;
    m_portsChecked = fraction;
    Q_EMIT portsCheckedChanged(fraction);
}

void PXPortScan::setHasRunExtendedPortScan(bool done)
{
    if (m_hasRunExtendedPortScan == done)
        return;
    m_hasRunExtendedPortScan = done;
    Q_EMIT hasRunExtendedPortScanChanged(done);
}
