/*
 * Runs network scans on a thread of its own and turns what the probes find into presentation
 * snapshots for subscribers. Public entry points only post closures through m_gate, so all scan
 * state is touched on the scanner thread alone. startScanNow resets the state and starts the
 * ONVIF, ARP, Bonjour and SSDP probes, whose whole-list signals arrive queued and pass through
 * ingest, which also queues one service probe per new local host on the port scheduler. A scan
 * ends when the observation window is over, the ARP sweep has finished and no service probe is
 * pending. Every stop replaces m_currentScanID with a fresh UUID, so any callback still carrying
 * the old ID does nothing.
 */
#include "Pexora/engine/PXScanner.h"

#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/engine/PXEngineLog.h"
#include "Pexora/engine/PXScannerArpItem.h"
#include "Pexora/engine/PXScannerBonjourItem.h"
#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXScannerOnvifItem.h"
#include "Pexora/engine/PXScannerRtspItem.h"
#include "Pexora/engine/PXScannerSSDPItem.h"
#include "Pexora/engine/PXScannerWebItem.h"
#include "Pexora/engine/PXTextOrder.h"
#include "Pexora/probes/PXTaskScheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Name of the placeholder items that startScanNow puts under device, arp and other; setStatus
// removes such a placeholder once its type goes idle while it is still the type's only item.
const QString scanningName = QStringLiteral("Scanning...");

// The identity of a Bonjour service: the instance on one interface.
struct ServiceKey {
    QString name;
    QString type;
    QString domain;
    quint32 interfaceIndex = 0;
    friend bool operator==(const ServiceKey &, const ServiceKey &) = default;
};

// Hashes the same four fields that operator== compares, so keys that compare equal always hash
// equal in the QSet<ServiceKey> sets below.
size_t qHash(const ServiceKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.name, key.type, key.domain, key.interfaceIndex);
}

ServiceKey keyOf(const PXDiscoveryServiceInfo &service)
{
    return {service.name(), service.type(), service.domain(), service.interfaceIndex()};
}

// Cuts the suffix only when it is there: "_http._tcp.local." less "local." gives "_http._tcp.",
// and any text without the suffix comes back as it is.
QString removingSuffix(const QString &text, const QString &suffix)
{
    return text.endsWith(suffix) ? text.left(text.size() - suffix.size()) : text;
}

// Guards sharedScanner both where shared() creates it and where the post routine tears it down.
QMutex sharedLock;
PXScanner *sharedScanner = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and teardown

PXScanner::PXScanner(std::shared_ptr<PXScanProbes> probes, const Config &config)
    : m_probes(std::move(probes))
    , m_config(config)
    , m_gate(std::make_shared<PXActorGate>(this))
    , m_presentationScanID(QUuid::createUuid())
    , m_currentScanID(QUuid::createUuid())
{
    // Service probe jobs run at most serviceProbeConcurrency at a time, taken in the order
    // queueServiceProbes added them; stopScanNow purges the jobs that have not started yet.
    m_portScheduler = PXTaskScheduler::create(QStringLiteral("PXScanner.portScheduler"),
                                              m_config.serviceProbeConcurrency,
                                              PXTaskScheduler::Order::firstToLast);

    // Single shot, started only while it is idle, so snapshots come at most one per
    // presentationDelay, however many changes arrive in between.
    m_presentationTimer = new QTimer(this);
    m_presentationTimer->setSingleShot(true);
    // Precise: a coarse timer may fire a little early, and snapshots must stay this far apart.
    m_presentationTimer->setTimerType(Qt::PreciseTimer);
    m_presentationTimer->setInterval(m_config.presentationDelay);
    connect(m_presentationTimer, &QTimer::timeout, this, &PXScanner::publishPresentation);

    m_observationTimer = new QTimer(this);
    m_observationTimer->setSingleShot(true);
    m_observationTimer->setTimerType(Qt::PreciseTimer);
    // The lambda reads m_observationScanID when the timer fires; startScanNow sets it before
    // starting the timer, and observationWindowEnded ignores an ID that is no longer current.
    connect(m_observationTimer, &QTimer::timeout, this, [this] { observationWindowEnded(m_observationScanID); });

    // The port index: built once over the whole known-port table, read-only afterwards.
    m_portNamesByNumber = &KnownPortIndex::shared();
    qCDebug(lcEngine) << "Port index holds" << m_portNamesByNumber->portNamesByNumber().size() << "ports";
}

PXScanner::~PXScanner()
{
    // The gate closes before anything else, so probe callbacks that arrive during teardown no
    // longer run on this object; the queueing code calls completion itself when a post is refused.
    m_gate->close();
    for (auto &probe : m_serviceProbeTasks)
        probe->cancel();
    // Drops the scheduled jobs that have not started, so none of them posts back into a scanner
    // being destroyed.
    m_portScheduler->purge();
    if (m_onvifSubscription)
        m_onvifSubscription->stop();
    if (m_arpScanner)
        m_arpScanner->stop();
    if (m_ssdpDiscovery)
        m_ssdpDiscovery->stop();
    for (auto &[type, browser] : m_otherBrowsers)
        browser->stop();
    if (m_otherBrowser)
        m_otherBrowser->stop();
}

// Deletes the scanner on its own thread. When the caller is that thread, or the thread has
// stopped, it deletes at once; otherwise it blocks until the deletion has run there, because a
// blocking queued call from the scanner's own thread would deadlock.
void PXScanner::Deleter::operator()(PXScanner *scanner) const
{
    if (!scanner)
        return;
    QThread *thread = scanner->thread();
    if (thread == QThread::currentThread() || !thread->isRunning()) {
        delete scanner;
    } else {
        QMetaObject::invokeMethod(scanner, [scanner] { delete scanner; }, Qt::BlockingQueuedConnection);
    }
    // A thread cannot wait for itself, so the thread is quit, joined and deleted only from some
    // other thread.
    if (thread != QThread::currentThread()) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

PXScanner::Handle PXScanner::create(std::shared_ptr<PXScanProbes> probes)
{
    return create(std::move(probes), Config());
}

PXScanner::Handle PXScanner::create(std::shared_ptr<PXScanProbes> probes, const Config &config)
{
    // The scanner is built on the calling thread and then moved; its timers are its children and
    // move with it, so they fire on the new thread.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("PXScanner"));
    Handle scanner(new PXScanner(std::move(probes), config));
    scanner->moveToThread(thread);
    thread->start();
    return scanner;
}

PXScanner &PXScanner::shared()
{
    QMutexLocker lock(&sharedLock);
    if (!sharedScanner) {
        // release() leaves the scanner to the raw pointer, and the post routine later hands it to
        // Deleter.
        sharedScanner = create(PXScanProbes::real()).release();
        // The scanner lives for the whole run; its thread must be stopped before the application
        // object's destruction ends the event machinery.
        qAddPostRoutine([] {
            QMutexLocker lock(&sharedLock);
            // exchange clears the pointer under the lock, so a later shared() creates a new
            // scanner, and Deleter returns at once on null.
            Deleter()(std::exchange(sharedScanner, nullptr));
        });
    }
    return *sharedScanner;
}

void PXScanner::assertOnScanner() const
{
    // Checked only in debug builds; every method that reads or writes scan state begins with it.
    Q_ASSERT(QThread::currentThread() == thread());
}

// ---------------------------------------------------------------------------------------------
// Public, thread-safe entry points

void PXScanner::startScan(const QUuid &id, const PXCancelToken &request)
{
    m_gate->post([this, id, request] {
        // Checked when the closure runs on the scanner thread, not when it is posted, so a cancel
        // that comes after the call still stops the scan from starting.
        if (request.isCancelled())
            return;
        startScanNow(id);
    });
}

void PXScanner::stopScan(bool markIdle, const PXCancelToken &request)
{
    m_gate->post([this, markIdle, request] {
        if (request.isCancelled())
            return;
        stopScanNow(markIdle);
    });
}

std::unique_ptr<PXPresentationStream> PXScanner::presentations()
{
    const QUuid subscription = QUuid::createUuid();
    const PXActorGatePtr gate = m_gate;
    // The stream's end posts the removal through the gate. If the reader drops the stream before
    // the add below has run, addPresentationSubscriber finds the producer terminated and does not
    // store it.
    auto pair = PXPresentationStream::make([this, gate, subscription] {
        gate->post([this, subscription] { removePresentationSubscriber(subscription); });
    });
    std::shared_ptr<PXPresentationProducer> producer = pair.second;
    gate->post([this, subscription, producer] { addPresentationSubscriber(subscription, producer); });
    return std::move(pair.first);
}

void PXScanner::services(const QString &address, QObject *context,
                         std::function<void(const PXDiscoveryServiceList &)> reply)
{
    PXActorGatePtr caller = PXActorGate::watching(context);
    m_gate->post([this, address, caller, reply] {
        assertOnScanner();
        // An address no browser reported gives an empty list; the list is copied here on the
        // scanner thread before it is handed to the caller's gate.
        const PXDiscoveryServiceList services = m_otherServices.value(address);
        caller->postFinal([reply, services] { reply(services); });
    });
}

void PXScanner::portDescriptions(int port, QObject *context,
                                 std::function<void(const QList<KnownPortEntry> &)> reply)
{
    // The index never changes after creation, so any thread may read it.
    const QList<KnownPortEntry> entries = m_portNamesByNumber->portDescriptions(port);
    PXActorGate::watching(context)->postFinal([reply, entries] { reply(entries); });
}

void PXScanner::inspect(QObject *context, std::function<void(const State &)> reply)
{
    PXActorGatePtr caller = PXActorGate::watching(context);
    m_gate->post([this, caller, reply] {
        assertOnScanner();
        // Every field is read in one turn on the scanner thread, so the state is a single
        // consistent moment.
        State state;
        state.currentScanID = m_currentScanID;
        state.presentationScanID = m_presentationScanID;
        state.isScanActive = m_isScanActive;
        state.scanIncomplete = m_scanIncomplete;
        state.observationWindowFinished = m_observationWindowFinished;
        state.arpFinished = m_arpFinished;
        state.pendingServiceProbes = m_pendingServiceProbes;
        state.knownAddresses = m_knownAddresses;
        state.portProbeAddresses = m_portProbeAddresses;
        state.serviceProbeHosts = m_serviceProbeTasks.keys();
        for (const auto &[type, browser] : m_otherBrowsers)
            state.browserTypes.append(type);
        state.subscriberCount = int(m_presentationSubscribers.size());
        state.presentationPending = m_presentationTimer->isActive();
        state.itemsByType = m_itemsByType;
        state.statusByType = m_statusByType;
        caller->postFinal([reply, state] { reply(state); });
    });
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void PXScanner::startScanNow(const QUuid &id)
{
    assertOnScanner();
    // Ends the previous scan without marking it idle or incomplete; the device status set below
    // replaces whatever it had.
    stopScanNow(false);
    m_presentationTimer->stop();
    m_presentationBuilder.reset();
    // The new ID is in place before the first snapshot of this scan can be built.
    m_presentationScanID = id;
    m_itemsByType.clear();
    m_statusByType.clear();
    m_currentScanID = id;
    m_isScanActive = true;
    m_observationWindowFinished = false;
    m_arpFinished = false;
    m_pendingServiceProbes = 0;
    m_scanIncomplete = false;
    m_lastArpList.reset();
    setStatus(PXScanStatus::scanning(0, 0), ItemType::device);

    const QStringList multicast = m_probes->multicastInterfaces();
    const bool usable = !multicast.isEmpty() || !m_probes->ipv4Interfaces().isEmpty();
    // Either kind of interface is enough. Without one the scan ends here in error: no probe or
    // observation timer starts, so checkCompletion is never reached.
    if (!usable) {
        m_isScanActive = false;
        markIncomplete("no usable interface");
        setStatus(PXScanStatus::error(), ItemType::device);
        return;
    }

    // The map was cleared above, so each of the three types gets exactly one placeholder here.
    for (ItemType type : {ItemType::device, ItemType::arp, ItemType::other}) {
        if (m_itemsByType.value(type).isEmpty())
            m_itemsByType.insert(type, {std::make_shared<const PXScannerInProgressItem>(scanningName, type)});
    }
    m_rtspItems.clear();
    m_webItems.clear();
    // ARP items are filtered against m_knownAddresses, so it must be empty before this scan's
    // first list arrives.
    m_knownAddresses.clear();
    m_portProbeAddresses.clear();
    m_otherBrowsers.clear();
    m_otherServices.clear();

    // Core probes that cannot do their work make the scan incomplete, whatever it finds.
    if (multicast.isEmpty())
        markIncomplete("no multicast interface: Bonjour, SSDP and ONVIF cannot run");
    if (!m_probes->sweepCoversSubnets(m_config.sweepPerInterface, m_config.sweepTotal))
        markIncomplete("the subnet of the default route is too wide to sweep whole");

    // Each start method connects its consumer before it starts its probe.
    startOnvifProbe(id);
    startArpScan(id);
    startBonjourBrowsing(id);
    startSSDPDiscovery(id);

    m_observationScanID = id;
    // From now on the scan can complete, once the ARP sweep and the service probes are done too.
    m_observationTimer->start(m_config.observationWindow);
    qCDebug(lcEngine) << "Scan" << id << "started";
}

void PXScanner::stopScanNow(bool markIdle)
{
    assertOnScanner();
    // Taken before the flag is cleared; it decides below whether a stop counts as cutting a
    // running scan short.
    const bool wasActive = m_isScanActive;
    // A fresh ID makes every consumer, timer callback and queued probe closure that carries the
    // old one drop its work.
    m_currentScanID = QUuid::createUuid();
    m_isScanActive = false;
    m_observationTimer->stop();
    cancelConsumers();
    // A cancelled probe still reports back; its closure finds the ID changed and only calls
    // completion.
    for (auto &probe : m_serviceProbeTasks)
        probe->cancel();
    m_serviceProbeTasks.clear();
    m_portScheduler->purge();
    // The cancelled probes will never decrement the count, so it is reset here.
    m_pendingServiceProbes = 0;
    if (m_onvifSubscription) {
        m_onvifSubscription->stop();
        m_onvifSubscription.reset();
    }
    if (m_arpScanner) {
        m_arpScanner->stop();
        m_arpScanner.reset();
    }
    stopOtherBrowsers();
    if (m_ssdpDiscovery) {
        m_ssdpDiscovery->stop();
        m_ssdpDiscovery.reset();
    }
    if (markIdle) {
        // A stopped scan did not see everything it would have; it must not read as complete.
        if (wasActive)
            markIncomplete("stopped before it completed");
        // With markIdle false, as startScanNow passes it, the device status stays as it was.
        setStatus(PXScanStatus::idle(), ItemType::device);
    }
    if (wasActive)
        qCDebug(lcEngine) << "Scan stopped";
}

void PXScanner::observationWindowEnded(const QUuid &id)
{
    assertOnScanner();
    // A window of a scan that was stopped or replaced is ignored.
    if (id != m_currentScanID)
        return;
    // Browsers that never got to browse mean there was no DNS-SD daemon to ask.
    bool browsing = !m_otherBrowser || m_otherBrowser->isBrowsing();
    for (const auto &[type, browser] : m_otherBrowsers)
        browsing = browsing && browser->isBrowsing();
    if (!browsing)
        markIncomplete("DNS-SD browsing could not run: no Avahi daemon answers (package avahi-daemon), "
                       "so device names from DNS-SD are missing");
    // Checked at the end of the window, after ONVIF has had its time.
    if (!m_probes->hasDefaultRoute())
        markIncomplete("no default route: ONVIF discovery did not probe");

    // ONVIF and the browsers stop, but the subscription object stays until completion or the next
    // stop; the ARP sweep keeps running.
    if (m_onvifSubscription)
        m_onvifSubscription->stop();
    stopOtherBrowsers();
    if (m_ssdpDiscovery) {
        m_ssdpDiscovery->stop();
        m_ssdpDiscovery.reset();
    }
    m_observationWindowFinished = true;
    qCDebug(lcEngine) << "Observation window ended";
    // Completion may already hold here when the sweep finished first and no probe is pending.
    checkCompletion(id);
}

void PXScanner::setStatus(const PXScanStatus &status, ItemType type)
{
    assertOnScanner();
    m_statusByType.insert(type, status);
    // Only a lone placeholder goes; a type that holds real items keeps them all.
    if (status.kind() == PXScanStatus::Case::idle) {
        const auto it = m_itemsByType.constFind(type);
        if (it != m_itemsByType.constEnd() && it->size() == 1
            && dynamic_cast<const PXScannerInProgressItem *>(it->first().get()))
            m_itemsByType.remove(type);
    }
    qCDebug(lcEngine) << "Status of" << PXScannerItemTypes::rawValue(type) << "is now" << int(status.kind());
    // Every status change leads to a snapshot, through the debounce.
    schedulePresentation();
}

void PXScanner::arpScanFinished(const QUuid &id)
{
    assertOnScanner();
    if (id != m_currentScanID)
        return;
    // The sweep's last list may still be on its way as a queued signal; take it from the sweep, so
    // that no host of it goes without its service probe and the neighbour count below is its own.
    if (m_arpScanner) {
        const QList<PXArpService> last = m_arpScanner->lastServices();
        // The list is consumed again only if it differs from the last one consumed, so hosts
        // already queued are not ingested twice.
        if (!m_lastArpList || *m_lastArpList != last)
            consumeArpServices(last);
    }
    // candidateHostCount is capped at sparseNetworkHosts, so this holds only when the count
    // reaches the cap: with a cap of 16 and 16 candidate hosts, a sweep that found just one
    // neighbour marks the scan incomplete.
    if (m_probes->candidateHostCount(m_config.sparseNetworkHosts) >= m_config.sparseNetworkHosts) {
        if (!m_arpScanner || m_arpScanner->lastServices().size() <= 1)
            markIncomplete("at most one neighbour on a network with many candidate hosts");
    }
    m_arpFinished = true;
    // ARP going idle also removes its placeholder, when that is still its only item.
    setStatus(PXScanStatus::idle(), ItemType::arp);
    checkCompletion(id);
}

void PXScanner::serviceProbeFinished(const QString &host, const QUuid &id)
{
    assertOnScanner();
    if (id != m_currentScanID)
        return;
    m_serviceProbeTasks.remove(host);
    // Clamped so that a stray extra finish can never push the count below zero.
    m_pendingServiceProbes = std::max<qint64>(m_pendingServiceProbes - 1, 0);
    checkCompletion(id);
}

void PXScanner::checkCompletion(const QUuid &id)
{
    assertOnScanner();
    // All three must hold for the current scan; whichever arrives last triggers completion.
    if (id != m_currentScanID || !m_observationWindowFinished || !m_arpFinished || m_pendingServiceProbes != 0)
        return;
    m_isScanActive = false;
    cancelConsumers();
    m_observationTimer->stop();
    // Dropping the subscription ends this scan's hold on the prober; SSDP and the browsers were
    // already stopped at the end of the window.
    m_onvifSubscription.reset();
    if (m_arpScanner) {
        m_arpScanner->stop();
        m_arpScanner.reset();
    }
    qCDebug(lcEngine) << "Scan" << id << "complete" << (m_scanIncomplete ? "(incomplete)" : "");
    // The device ends in error when any reason was recorded, idle otherwise.
    setStatus(m_scanIncomplete ? PXScanStatus::error() : PXScanStatus::idle(), ItemType::device);
}

void PXScanner::markIncomplete(const char *why)
{
    // Every reason is told: the first one is not always the one the user can mend.
    qCInfo(lcEngine) << "Scan incomplete:" << why;
    m_scanIncomplete = true;
}

// ---------------------------------------------------------------------------------------------
// Ingest and the per-host service probes

void PXScanner::ingest(const PXScannerItemList &items, ItemType type)
{
    assertOnScanner();
    // Gathers each address once, in the order it first appears across the items.
    QStringList hosts;
    QSet<QString> seen;
    for (const PXScannerItemPtr &item : items) {
        for (const QString &address : item->addrs()) {
            if (!seen.contains(address)) {
                seen.insert(address);
                hosts.append(address);
            }
        }
    }
    // Every source's list queues probes; queueServiceProbes skips hosts already queued in this
    // scan.
    queueServiceProbes(hosts);

    // ARP items whose address another source already reported are hidden. ARP addresses never
    // enter m_knownAddresses themselves, so a host seen only by ARP stays visible.
    if (type == ItemType::arp) {
        PXScannerItemList kept;
        for (const PXScannerItemPtr &item : items) {
            const QStringList addresses = item->addrs();
            if (std::none_of(addresses.cbegin(), addresses.cend(),
                             [this](const QString &a) { return m_knownAddresses.contains(a); }))
                kept.append(item);
        }
        m_itemsByType.insert(type, kept);
        schedulePresentation();
        return;
    }

    for (const QString &host : std::as_const(hosts))
        m_knownAddresses.insert(host);
    const auto arp = m_itemsByType.find(ItemType::arp);
    if (arp != m_itemsByType.end()) {
        arp->removeIf([this](const PXScannerItemPtr &item) {
            const QStringList addresses = item->addrs();
            return std::any_of(addresses.cbegin(), addresses.cend(),
                               [this](const QString &a) { return m_knownAddresses.contains(a); });
        });
    }
    // Each source delivers its whole list, so the list replaces whatever the type held before.
    m_itemsByType.insert(type, items);
    schedulePresentation();
}

void PXScanner::queueServiceProbes(const QStringList &hosts)
{
    assertOnScanner();
    for (const QString &host : hosts) {
        // Each host is probed at most once per scan, and only when the probes count it as a local
        // host.
        if (m_portProbeAddresses.contains(host) || !m_probes->isLocalHost(host))
            continue;
        m_portProbeAddresses.insert(host);
        ++m_pendingServiceProbes;
        const PXActorGatePtr gate = m_gate;
        const QUuid id = m_currentScanID;
        m_portScheduler->add(PXTaskScheduler::Priority::normal, QString(),
                             [this, gate, id, host](PXTaskScheduler::Completion completion) {
                                 // The scheduled task only passes the job to the scanner thread;
                                 // if the gate refuses the post, completion runs at once, so the
                                 // task still ends.
                                 const bool posted = gate->post([this, id, host, completion] {
                                     runServiceProbeJob(host, id, completion);
                                 });
                                 if (!posted)
                                     completion();
                             });
    }
}

void PXScanner::runServiceProbeJob(const QString &host, const QUuid &id, std::function<void()> completion)
{
    assertOnScanner();
    // A job of a stopped or finished scan starts no probe, but it still calls completion.
    if (id != m_currentScanID || !m_isScanActive) {
        completion();
        return;
    }
    const PXActorGatePtr gate = m_gate;
    // Starting the probe and registering it happen in one turn here, so no stop can fall between.
    std::shared_ptr<PXScanHostProbe> probe = m_probes->probeHost(
        host, m_config.serviceProbe, [this, gate, host, id, completion](PXScanHostProbeOutcome outcome) {
            const bool posted = gate->post([this, host, id, completion, outcome] {
                // A cancelled outcome applies nothing, but it still counts as finished, so the
                // pending count falls.
                if (!outcome.cancelled)
                    applyServiceResults(host, outcome.rtsp, outcome.web, id);
                serviceProbeFinished(host, id);
                completion();
            });
            if (!posted)
                completion();
        });
    // queueServiceProbes lets each host through only once per scan, so this does not replace a
    // running probe of the same scan.
    m_serviceProbeTasks.insert(host, std::move(probe));
}

void PXScanner::applyServiceResults(const QString &host, const QList<PXRtspProbeResult> &rtsp,
                                    const QList<PXWebFingerprintResult> &web, const QUuid &id)
{
    assertOnScanner();
    if (id != m_currentScanID)
        return;
    // A host's new RTSP results replace the items that held its address; the whole RTSP list is
    // then ingested again, as each source delivers whole lists.
    m_rtspItems.removeIf([&host](const auto &item) { return item->addrs().contains(host); });
    for (const PXRtspProbeResult &result : rtsp)
        m_rtspItems.append(std::make_shared<const PXScannerRtspItem>(result, ItemType::rtsp));
    ingest(PXScannerItemList(m_rtspItems.cbegin(), m_rtspItems.cend()), ItemType::rtsp);

    m_webItems.removeIf([&host](const auto &item) { return item->addrs().contains(host); });
    // At most one web item per host, and none when the fingerprint found nothing.
    if (!web.isEmpty())
        m_webItems.append(std::make_shared<const PXScannerWebItem>(host, web, ItemType::web));
    ingest(PXScannerItemList(m_webItems.cbegin(), m_webItems.cend()), ItemType::web);
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void PXScanner::schedulePresentation()
{
    assertOnScanner();
    // A snapshot already due shows this change too; later changes neither restart nor extend it.
    if (m_presentationTimer->isActive())
        return;
    m_presentationTimer->start();
}

void PXScanner::publishPresentation()
{
    assertOnScanner();
    const PXScannerPresentation presentation = makePresentation();
    qCDebug(lcEngine) << "Snapshot of" << presentation.cameras + presentation.possible + presentation.other << "devices";
    for (const auto &producer : std::as_const(m_presentationSubscribers))
        producer->yield(presentation);
}

PXScannerPresentation PXScanner::makePresentation()
{
    assertOnScanner();
    PXScannerPresentation presentation = m_presentationBuilder.build(m_itemsByType, m_statusByType,
                                                                     m_presentationScanID,
                                                                     QDateTime::currentDateTime());
    // The builder is given only items, statuses and the scan ID, so the incomplete flag is set on
    // its result here.
    presentation.scanIncomplete = m_scanIncomplete;
    return presentation;
}

void PXScanner::addPresentationSubscriber(const QUuid &subscription, std::shared_ptr<PXPresentationProducer> producer)
{
    assertOnScanner();
    // A reader that went before the subscription arrived here needs nothing.
    if (producer->isTerminated())
        return;
    m_presentationSubscribers.insert(subscription, producer);
    // A new subscriber gets the current snapshot at once instead of waiting for the next change.
    producer->yield(makePresentation());
}

void PXScanner::removePresentationSubscriber(const QUuid &subscription)
{
    assertOnScanner();
    m_presentationSubscribers.remove(subscription);
}

// ---------------------------------------------------------------------------------------------
// Probe start-up and consumers

template<typename Sender, typename List>
PXScanner::Consumer PXScanner::consume(const QUuid &id, Sender *sender, void (Sender::*signal)(const List &),
                                       std::type_identity_t<std::function<void(const List &)>> handler)
{
    // Shared by the connected lambda and the Consumer that cancel() receives.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::Connection connection = connect(
        sender, signal, this,
        [this, id, cancelled, handler](const List &list) {
            // The flag and the ID are checked when a batch runs on the scanner thread, so batches
            // already queued when the consumer was cancelled, or the scan changed, are dropped.
            if (cancelled->load() || id != m_currentScanID)
                return;
            handler(list);
        },
        Qt::QueuedConnection);
    return {cancelled, connection};
}

void PXScanner::cancel(QList<Consumer> &consumers)
{
    for (const Consumer &consumer : std::as_const(consumers)) {
        consumer.cancelled->store(true);
        // Disconnecting stops further batches; the flag covers those that were already queued.
        disconnect(consumer.connection);
    }
    consumers.clear();
}

void PXScanner::cancelConsumers()
{
    cancel(m_scanTasks);
    cancel(m_browserTasks);
}

void PXScanner::startOnvifProbe(const QUuid &id)
{
    m_onvifSubscription = m_probes->subscribeOnvif();
    // Matches from earlier scans are forgotten before subscribing, so the first map delivered
    // belongs to this scan.
    m_onvifSubscription->resetMatches();
    m_scanTasks.append(consume(id, m_onvifSubscription.get(), &PXScanOnvifSubscription::matchesChanged,
            [this](const PXOnvifProbeMatchMap &matches) { consumeOnvifMatches(matches); }));
    m_onvifSubscription->subscribe();
    m_onvifSubscription->start();
}

void PXScanner::consumeOnvifMatches(const PXOnvifProbeMatchMap &matches)
{
    ingest(PXScannerOnvifItem::fromMatches(matches), ItemType::onvif);
}

void PXScanner::startArpScan(const QUuid &id)
{
    m_arpScanner = m_probes->makeArpSweep();
    m_scanTasks.append(consume(id, m_arpScanner.get(), &PXScanArpSweep::servicesChanged,
                               [this](const QList<PXArpService> &services) { consumeArpServices(services); }));
    // This connection is not held in m_scanTasks; arpScanFinished relies on its own ID check
    // instead.
    connect(m_arpScanner.get(), &PXScanArpSweep::finished, this, [this, id] { arpScanFinished(id); },
            Qt::QueuedConnection);
    m_arpScanner->start();
}

void PXScanner::consumeArpServices(const QList<PXArpService> &services)
{
    qCDebug(lcEngine) << "ARP list of" << services.size() << "neighbours";
    m_lastArpList = services;
    QStringList hosts;
    hosts.reserve(services.size());
    PXScannerItemList items;
    items.reserve(services.size());
    for (const PXArpService &service : services) {
        hosts.append(service.addr);
        items.append(std::make_shared<const PXScannerArpItem>(service, ItemType::arp,
                                                              PXDeviceClassification::unknown, 0));
    }
    queueServiceProbes(hosts);
    ingest(items, ItemType::arp);
}

void PXScanner::startBonjourBrowsing(const QUuid &id)
{
    for (const QString &type : m_config.bonjourTypes)
        browse(type, id);
    // The meta-query browser reports service types, and consumeServiceTypes opens a browser for
    // each new type.
    m_otherBrowser = m_probes->makeBrowser(QStringLiteral("local"), QStringLiteral("_services._dns-sd._udp."));
    m_browserTasks.append(
        consume(id, m_otherBrowser.get(), &PXScanServiceBrowser::servicesChanged,
                [this, id](const PXDiscoveryServiceList &entries) { consumeServiceTypes(entries, id); }));
    m_otherBrowser->start();
}

void PXScanner::browse(const QString &type, const QUuid &id)
{
    // Lower-cased so that types differing only in case share one browser; the browser itself gets
    // the type as it was written.
    const QString key = type.toLower();
    // Once the observation window is over, nothing would ever stop a new browser.
    if (m_otherBrowsers.count(key) || m_observationWindowFinished || !m_isScanActive || id != m_currentScanID)
        return;
    std::unique_ptr<PXScanServiceBrowser> browser = m_probes->makeBrowser(QStringLiteral("local"), type);
    // The pointer is taken before the unique_ptr moves into the map.
    PXScanServiceBrowser *raw = browser.get();
    m_otherBrowsers.emplace(key, std::move(browser));
    m_browserTasks.append(consume(id, raw, &PXScanServiceBrowser::servicesChanged,
                                  [this](const PXDiscoveryServiceList &) { consumeBrowserServices(); }));
    raw->start();
}

void PXScanner::consumeBrowserServices()
{
    // Rebuilt from every browser whenever any one of them changes. A service goes once into each
    // of its addresses' lists, and once into the item list however many addresses it has.
    m_otherServices.clear();
    QHash<QString, QSet<ServiceKey>> keysByAddress;
    PXDiscoveryServiceList members;
    QSet<ServiceKey> memberKeys;
    for (const auto &[type, browser] : m_otherBrowsers) {
        for (const PXDiscoveryServiceInfoPtr &service : browser->services()) {
            if (!service)
                continue;
            const ServiceKey key = keyOf(*service);
            for (const QString &address : service->addrs()) {
                QSet<ServiceKey> &keys = keysByAddress[address];
                if (keys.contains(key))
                    continue;
                keys.insert(key);
                m_otherServices[address].append(service);
                if (!memberKeys.contains(key)) {
                    memberKeys.insert(key);
                    members.append(service);
                }
            }
        }
    }
    PXScannerItemList items;
    items.reserve(members.size());
    for (const PXDiscoveryServiceInfoPtr &service : std::as_const(members))
        items.append(std::make_shared<const PXScannerBonjourItem>(service, ItemType::bonjour));
    // Stable, so items with equal names keep their order of arrival.
    std::stable_sort(items.begin(), items.end(), [](const PXScannerItemPtr &a, const PXScannerItemPtr &b) {
        return PXTextOrder::less(a->name(), b->name());
    });
    ingest(items, ItemType::bonjour);
}

void PXScanner::consumeServiceTypes(const PXDiscoveryServiceList &entries, const QUuid &id)
{
    for (const PXDiscoveryServiceInfoPtr &entry : entries) {
        if (!entry)
            continue;
        const QString name = removingSuffix(entry->name(), QStringLiteral("."));
        const QString type = removingSuffix(entry->type(), QStringLiteral("local."));
        QString serviceType;
        // Two forms are accepted: a name "_ipp._tcp" becomes "_ipp._tcp.", and a name "_http" with
        // type "_tcp.local." becomes "_http._tcp."; entries of any other shape are skipped.
        if (name.contains(QStringLiteral("._tcp")) || name.contains(QStringLiteral("._udp")))
            serviceType = name + QLatin1Char('.');
        else if (type == QStringLiteral("_tcp.") || type == QStringLiteral("_udp."))
            serviceType = name + QLatin1Char('.') + type;
        else
            continue;
        browse(serviceType, id);
    }
}

void PXScanner::startSSDPDiscovery(const QUuid &id)
{
    m_ssdpDiscovery = m_probes->makeSSDPDiscovery();
    m_scanTasks.append(consume(id, m_ssdpDiscovery.get(), &PXScanSSDPDiscovery::devicesChanged,
                               [this](const QList<PXSSDPDevice> &devices) { consumeSSDPDevices(devices); }));
    m_ssdpDiscovery->start();
}

void PXScanner::consumeSSDPDevices(const QList<PXSSDPDevice> &devices)
{
    PXScannerItemList items;
    items.reserve(devices.size());
    for (const PXSSDPDevice &device : devices)
        items.append(std::make_shared<const PXScannerSSDPItem>(device, ItemType::ssdp));
    ingest(items, ItemType::ssdp);
}

void PXScanner::stopOtherBrowsers()
{
    // A batch still queued from a browser would rebuild the services from an empty browser map.
    cancel(m_browserTasks);
    if (m_otherBrowser) {
        m_otherBrowser->stop();
        m_otherBrowser.reset();
    }
    for (auto &[type, browser] : m_otherBrowsers)
        browser->stop();
    // The map is cleared only after every browser was stopped, and with the consumers already
    // cancelled no batch can rebuild the services from it.
    m_otherBrowsers.clear();
}
