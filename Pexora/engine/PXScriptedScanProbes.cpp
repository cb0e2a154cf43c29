/*
 * Provides a probe set whose answers come from a script instead of the network. Each factory hands
 * out a probe that plays its part of the script on timers counted from its start, and keeps a
 * pointer to it so that lists can also be pushed by hand. What was asked for, and the counters,
 * are recorded under the mutex of the set, so they can be read from another thread. Host probes
 * answer after their scripted delay on timers parented to an anchor object.
 */
#include "Pexora/engine/PXScriptedScanProbes.h"

#include <QHostAddress>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Plays a list of timed values through `emitOne`, relative to now, bound to `owner`. Every scripted
// time is a precise timer: a coarse one may fire up to 5 % early, and what plays the script
// measures against these times.
template<typename T, typename F>
void play(QObject *owner, const QList<PXScriptedScanProbes::Timed<T>> &timeline, F emitOne)
{
    // Each step's value is copied into its own timer. Because every timer is bound to owner, Qt
    // drops any timer that has not fired when owner is destroyed.
    for (const auto &step : timeline) {
        const T value = step.value;
        QTimer::singleShot(step.at, Qt::PreciseTimer, owner, [emitOne, value] { emitOne(value); });
    }
}

} // namespace

// --- Probes ---------------------------------------------------------------------------------------

class PXScriptedScanProbes::ArpSweep final : public PXScanArpSweep
{
public:
    ArpSweep(PXScriptedScanProbes *owner, const Script &script)
        : m_owner(owner)
        , m_script(script)
    {
    }

    void start() override
    {
        {
            // Only the counter needs the lock; the script was copied when the sweep was
            // constructed.
            QMutexLocker lock(&m_owner->m_lock);
            ++m_owner->m_arpSweepsStarted;
        }
        // An empty list goes out at once, before any scripted step, so listeners start from an
        // empty state.
        publish({});
        play(this, m_script.arpLists, [this](const QList<PXArpService> &list) { publish(list); });
        if (m_script.arpFinishedAt)
            QTimer::singleShot(*m_script.arpFinishedAt, Qt::PreciseTimer, this, [this] { finish(std::nullopt); });
    }
    void stop() override
    {
        m_stopped = true;
        finish(std::nullopt);
    }
    QList<PXArpService> lastServices() const override { return m_last; }

    void publish(const QList<PXArpService> &list)
    {
        // After finish, every later list, scripted or pushed through emitArpList, is ignored;
        // finish itself also runs only once.
        if (m_finished)
            return;
        m_last = list;
        Q_EMIT servicesChanged(list);
    }
    void finish(const std::optional<QList<PXArpService>> &lastList)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (lastList)
            m_last = *lastList;
        Q_EMIT finished();
        if (lastList)
            Q_EMIT servicesChanged(*lastList);
    }

private:
    PXScriptedScanProbes *m_owner;
    const Script m_script;
    QList<PXArpService> m_last;
    bool m_finished = false;
    bool m_stopped = false;
};

class PXScriptedScanProbes::Browser final : public PXScanServiceBrowser
{
public:
    Browser(QList<Timed<PXDiscoveryServiceList>> timeline, bool canRun)
        : m_timeline(std::move(timeline))
        , m_canRun(canRun)
    {
    }

    void start() override
    {
        // A browser that cannot run never plays its timeline, and isBrowsing() reports false for
        // it.
        if (!m_canRun)
            return;
        play(this, m_timeline, [this](const PXDiscoveryServiceList &list) {
            if (m_stopped)
                return;
            m_services = list;
            Q_EMIT servicesChanged(list);
        });
    }
    void stop() override
    {
        // Stopping clears the current list. Timers already queued still fire but publish nothing.
        m_stopped = true;
        m_services.clear();
    }
    PXDiscoveryServiceList services() const override { return m_services; }
    bool isBrowsing() const override { return m_canRun; }

private:
    const QList<Timed<PXDiscoveryServiceList>> m_timeline;
    const bool m_canRun;
    PXDiscoveryServiceList m_services;
    bool m_stopped = false;
};

class PXScriptedScanProbes::SSDP final : public PXScanSSDPDiscovery
{
public:
    explicit SSDP(QList<Timed<QList<PXSSDPDevice>>> timeline)
        : m_timeline(std::move(timeline))
    {
    }
    void start() override
    {
        // Like the ARP sweep, discovery starts with an empty list before any scripted step.
        Q_EMIT devicesChanged({});
        play(this, m_timeline, [this](const QList<PXSSDPDevice> &list) {
            if (!m_stopped)
                Q_EMIT devicesChanged(list);
        });
    }
    void stop() override { m_stopped = true; }

private:
    const QList<Timed<QList<PXSSDPDevice>>> m_timeline;
    bool m_stopped = false;
};

class PXScriptedScanProbes::Onvif final : public PXScanOnvifSubscription
{
public:
    explicit Onvif(QList<Timed<PXOnvifProbeMatchMap>> timeline)
        : m_timeline(std::move(timeline))
    {
    }
    // Reset and subscribe do nothing here; only start plays the scripted maps.
    void resetMatches() override {}
    void subscribe() override {}
    void start() override
    {
        play(this, m_timeline, [this](const PXOnvifProbeMatchMap &map) {
            if (!m_stopped)
                Q_EMIT matchesChanged(map);
        });
    }
    void stop() override { m_stopped = true; }

private:
    const QList<Timed<PXOnvifProbeMatchMap>> m_timeline;
    bool m_stopped = false;
};

// Answers after its delay on the thread that asked; cancel() answers at once, marked cancelled.
// The pending answer keeps the probe alive, as a real probe keeps itself until it ends.
class PXScriptedScanProbes::HostProbe final : public PXScanHostProbe
{
public:
    HostProbe(PXScriptedScanProbes *owner, std::function<void(PXScanHostProbeOutcome)> done)
        : m_owner(owner)
        , m_done(std::move(done))
    {
    }

    static void arm(const std::shared_ptr<HostProbe> &probe, const HostAnswer &answer, QObject *anchor)
    {
        // Stored before the timer starts, so a cancel that comes while the answer is pending
        // already sees it.
        probe->m_ignoresCancel = answer.ignoresCancel;
        auto *timer = new QTimer(anchor);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // On this path the outcome is never marked cancelled, and the timer deletes itself after
        // answering.
        QObject::connect(timer, &QTimer::timeout, timer, [probe, answer, timer] {
            probe->finish({answer.rtsp, answer.web, false});
            timer->deleteLater();
        });
        timer->start(answer.delay);
    }

    void cancel() override
    {
        // A probe that has already answered is neither counted nor answered again.
        if (m_answered.load())
            return;
        {
            QMutexLocker lock(&m_owner->m_lock);
            ++m_owner->m_cancelledHostProbes;
        }
        // A probe scripted to ignore cancel is still counted as cancelled, but its answer arrives
        // later through its timer.
        if (!m_ignoresCancel)
            finish({{}, {}, true});
    }

private:
    void finish(PXScanHostProbeOutcome outcome)
    {
        // The exchange lets the first of the timer and cancel win, even across threads; the other
        // returns without calling done.
        if (m_answered.exchange(true))
            return;
        m_done(std::move(outcome));
    }

    PXScriptedScanProbes *m_owner;
    std::function<void(PXScanHostProbeOutcome)> m_done;
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_ignoresCancel{false};
};

// --- The set ----------------------------------------------------------------------------------------

PXScriptedScanProbes::PXScriptedScanProbes()
    : PXScriptedScanProbes(Script())
{
}

PXScriptedScanProbes::PXScriptedScanProbes(Script script)
    : m_script(std::move(script))
{
}

PXScriptedScanProbes::~PXScriptedScanProbes()
{
    // The anchor was made on the thread of the first host probe, so it is handed to deleteLater;
    // it is also deleted when that thread finishes.
    if (m_anchor)
        m_anchor->deleteLater();
}

void PXScriptedScanProbes::setScript(const Script &script)
{
    QMutexLocker lock(&m_lock);
    m_script = script;
}

PXScriptedScanProbes::Script PXScriptedScanProbes::script() const
{
    QMutexLocker lock(&m_lock);
    return m_script;
}

QStringList PXScriptedScanProbes::multicastInterfaces() const
{
    return script().multicastInterfaces;
}

QList<PXLocalNetwork::IPv4Interface> PXScriptedScanProbes::ipv4Interfaces() const
{
    return script().ipv4Interfaces;
}

bool PXScriptedScanProbes::isLocalHost(const QString &host) const
{
    const QString lower = host.toLower();
    // Names under .local, with or without the trailing dot, count as local without being resolved.
    if (lower.endsWith(QStringLiteral(".local")) || lower.endsWith(QStringLiteral(".local.")))
        return true;
    QHostAddress address;
    // Any scope suffix after a percent sign is cut off before parsing, and text that does not
    // parse as an address is not local.
    if (!address.setAddress(host.section(QLatin1Char('%'), 0, 0)))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // An IPv6 address is judged by its leading bits alone; the scripted interfaces are not
        // consulted.
        return (bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80);
    }
    const quint32 v4 = address.toIPv4Address();
    for (const auto &i : ipv4Interfaces()) {
        if (((v4 ^ i.address) & i.netmask) == 0)
            return true;
    }
    return false;
}

int PXScriptedScanProbes::candidateHostCount(int cap) const
{
    // A scripted count is still capped, e.g. 300 with a cap of 254 gives 254. Without a scripted
    // count, the base class decides.
    if (const auto count = script().candidateHostCount)
        return qMin(*count, cap);
    return PXScanProbes::candidateHostCount(cap);
}

bool PXScriptedScanProbes::sweepCoversSubnets(int, int) const
{
    return script().sweepCoversSubnets;
}

bool PXScriptedScanProbes::hasDefaultRoute() const
{
    return script().hasDefaultRoute;
}

std::unique_ptr<PXScanArpSweep> PXScriptedScanProbes::makeArpSweep()
{
    auto sweep = std::make_unique<ArpSweep>(this, script());
    // Only the newest sweep is remembered. emitArpList and finishArpSweep reach it through this
    // pointer and do nothing when it reads null.
    m_arpSweep = sweep.get();
    return sweep;
}

std::unique_ptr<PXScanServiceBrowser> PXScriptedScanProbes::makeBrowser(const QString &, const QString &type)
{
    const Script s = script();
    record(&m_browsedTypes, type);
    // Browsers are keyed by the lower-cased type, both for the scripted lists and for browser(),
    // while browsedTypes records the type as it was asked for.
    auto browser = std::make_unique<Browser>(s.bonjourLists.value(type.toLower()), s.bonjourCanRun);
    m_browsers.insert(type.toLower(), browser.get());
    return browser;
}

std::unique_ptr<PXScanSSDPDiscovery> PXScriptedScanProbes::makeSSDPDiscovery()
{
    auto discovery = std::make_unique<SSDP>(script().ssdpLists);
    m_ssdpDiscovery = discovery.get();
    return discovery;
}

std::unique_ptr<PXScanOnvifSubscription> PXScriptedScanProbes::subscribeOnvif()
{
    auto subscription = std::make_unique<Onvif>(script().onvifMaps);
    m_onvifSubscription = subscription.get();
    return subscription;
}

std::shared_ptr<PXScanHostProbe> PXScriptedScanProbes::probeHost(const QString &host, const PXScanHostProbePlan &,
                                                                 std::function<void(PXScanHostProbeOutcome)> done)
{
    record(&m_probedHosts, host);
    auto probe = std::make_shared<HostProbe>(this, std::move(done));
    // The anchor is made once, on the thread of the first host probe, and is deleted when that
    // thread finishes.
    if (!m_anchor) {
        m_anchor = new QObject;
        QObject::connect(QThread::currentThread(), &QThread::finished, m_anchor, &QObject::deleteLater);
    }
    // A host missing from the script gets a default-constructed answer.
    HostProbe::arm(probe, script().hosts.value(host), m_anchor);
    return probe;
}

QStringList PXScriptedScanProbes::probedHosts() const
{
    QMutexLocker lock(&m_lock);
    return m_probedHosts;
}

QStringList PXScriptedScanProbes::browsedTypes() const
{
    QMutexLocker lock(&m_lock);
    return m_browsedTypes;
}

int PXScriptedScanProbes::cancelledHostProbes() const
{
    QMutexLocker lock(&m_lock);
    return m_cancelledHostProbes;
}

int PXScriptedScanProbes::arpSweepsStarted() const
{
    QMutexLocker lock(&m_lock);
    return m_arpSweepsStarted;
}

PXScanServiceBrowser *PXScriptedScanProbes::browser(const QString &typeLowerCase) const
{
    return m_browsers.value(typeLowerCase);
}

void PXScriptedScanProbes::emitArpList(const QList<PXArpService> &services)
{
    // The cast relies on makeArpSweep storing only ArpSweep objects in this pointer.
    if (auto *sweep = static_cast<ArpSweep *>(m_arpSweep.data()))
        sweep->publish(services);
}

void PXScriptedScanProbes::finishArpSweep(const std::optional<QList<PXArpService>> &lastList)
{
    if (auto *sweep = static_cast<ArpSweep *>(m_arpSweep.data()))
        sweep->finish(lastList);
}

void PXScriptedScanProbes::record(QStringList *list, const QString &text)
{
    QMutexLocker lock(&m_lock);
    list->append(text);
}
