/*
 * Tests PXScanner against PXScriptedScanProbes, whose ARP, DNS-SD, SSDP, ONVIF and host-probe
 * answers arrive at scripted delays. Harness owns a scanner over those probes and can subscribe to
 * its presentation stream, recording each snapshot with the time elapsed since the last subscribe
 * or start. It reads the scanner's state through inspect(), polling with qWaitFor until an answer
 * arrives. EarlyAnswers asks the probes from a thread of its own and records answers that come
 * before their scripted time. Each test sets up a Script, starts a scan and waits on state or
 * snapshots, so its timing assertions depend on the scripted delays and the short fastConfig
 * window.
 */
#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXScriptedScanProbes.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace std::chrono_literals;
using Type = PXScannerItemType;
using Script = PXScriptedScanProbes::Script;
using StatusCase = PXScanStatus::Case;

namespace {

// The MAC stays nullopt unless one is given. A row without a MAC and the same row with one both
// name the same host.
PXArpService arp(const QString &address, const QString &mac = QString())
{
    PXArpService s{address, std::nullopt, std::nullopt};
    if (!mac.isEmpty())
        s.macAddress = mac;
    return s;
}

// Keeps order and duplicates. everyLocalHostIsProbedOnce depends on a repeated address.
QList<PXArpService> arpList(const QStringList &addresses)
{
    QList<PXArpService> list;
    for (const QString &a : addresses)
        list.append(arp(a));
    return list;
}

PXRtspProbeResult rtsp(const QString &address, quint16 port, bool video)
{
    PXRtspProbeResult r;
    r.address = address;
    r.port = port;
    r.statusCode = 200;
    r.hasVideo = video;
    return r;
}

// With no addresses the service is left unresolved. serviceTypesAddBrowsers uses such entries for
// service-type answers. With addresses, it resolves to "<name>.local." on port 80.
PXDiscoveryServiceInfoPtr service(const QString &name, const QString &type, const QStringList &addresses,
                                  const QString &domain = QStringLiteral("local."))
{
    auto s = std::make_shared<PXDiscoveryServiceInfo>(name, type, domain, 2);
    if (!addresses.isEmpty()) {
        s->setResolved(name + QStringLiteral(".local."), 80, {});
        for (const QString &a : addresses)
            s->addAddress(a);
    }
    return s;
}

// The map is keyed by the match's endpoint address, "urn:uuid:cam-" followed by the host, and the
// match's one XAddr points at that host.
PXOnvifProbeMatchMap onvifAt(const QString &host)
{
    PXOnvifProbeMatch m;
    m.address = QStringLiteral("urn:uuid:cam-") + host;
    m.xaddrs = QList<QUrl>{QUrl(QStringLiteral("http://%1:80/onvif/device_service").arg(host))};
    m.types = {QStringLiteral("dn:NetworkVideoTransmitter")};
    return {{*m.address, m}};
}

// A scanner over a scripted probe set, with one subscription whose snapshots are collected.
class Harness : public QObject
{
public:
    // The probes are shared with the scanner so that tests can read what was asked of them
    // (probedHosts, arpSweepsStarted, browsedTypes) and drive them by hand.
    explicit Harness(const Script &script, PXScanner::Config config = fastConfig())
        : probes(std::make_shared<PXScriptedScanProbes>(script))
        , scanner(PXScanner::create(probes, config))
    {
    }

    // A 300 ms window keeps scans short. completionWaitsForTheLastOfThree's "window last" row
    // expects completion at this same 300 ms.
    static PXScanner::Config fastConfig()
    {
        PXScanner::Config config;
        config.observationWindow = 300ms;
        config.presentationDelay = 40ms;
        return config;
    }

    void subscribe()
    {
        // Restarts the clock, so times[] counts from subscribing until start() restarts it again.
        clock.start();
        stream = scanner->presentations();
        connect(stream.get(), &PXPresentationStream::available, this, [this] {
            // Stores only when take() yields a snapshot. One signal may stand for several yields,
            // so that several snapshots show up as one entry.
            if (auto p = stream->take()) {
                snapshots.append(*p);
                times.append(clock.elapsed());
            }
        });
    }

    PXScanner::State state()
    {
        std::optional<PXScanner::State> result;
        // The answer is delivered to this object through the event loop, which qWaitFor keeps
        // running. qFatal aborts the whole run, not just the current test.
        scanner->inspect(this, [&result](const PXScanner::State &s) { result = s; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 5000))
            qFatal("scanner did not answer");
        return *result;
    }

    // Runs `f` on the scanner's thread and waits for it.
    void onScanner(const std::function<void()> &f)
    {
        // The calling thread blocks until f has run. Called from the scanner's own thread, a
        // blocking queued connection deadlocks.
        QMetaObject::invokeMethod(scanner.get(), f, Qt::BlockingQueuedConnection);
    }

    std::optional<StatusCase> deviceStatus()
    {
        const auto s = state().statusByType;
        if (!s.contains(Type::device))
            return std::nullopt;
        // nullopt before any scan has reported a device status. Only the case is compared, not any
        // detail the status carries.
        return s.value(Type::device).kind();
    }

    bool waitForDevice(StatusCase c, int ms = 5000)
    {
        // Each poll is a full round trip through state().
        return QTest::qWaitFor([&] { return deviceStatus() == c; }, ms);
    }

    QUuid start()
    {
        // The clock restarts just before startScan, so tests measure completion from the start of
        // the scan.
        const QUuid id = QUuid::createUuid();
        clock.start();
        scanner->startScan(id);
        return id;
    }

    std::shared_ptr<PXScriptedScanProbes> probes;
    PXScanner::Handle scanner;
    std::unique_ptr<PXPresentationStream> stream;
    QList<PXScannerPresentation> snapshots;
    QList<qint64> times;
    QElapsedTimer clock;
};

QStringList ids(const PXScannerItemList &items)
{
    QStringList list;
    for (const auto &i : items)
        list.append(i->id());
    return list;
}

// Whether the last snapshot delivered is scan `id`'s with the device in `status`. The snapshot
// given on subscribing, before any scan, has no status, which reads as idle, and on a busy
// machine it can still be the last one delivered when the scan is over.
bool lastSnapshotIs(const QList<PXScannerPresentation> &snapshots, const QUuid &id, PXScanStatus status)
{
    // The status is compared whole with ==, not just by kind().
    return !snapshots.isEmpty() && snapshots.last().scanID == id
        && snapshots.last().statusByType.value(Type::device) == status;
}

// Asks the scripted probes from a thread of its own, as the scanner asks (answers are anchored to
// its asker), and notes every answer that comes before its scripted time.
class EarlyAnswers
{
public:
    EarlyAnswers()
    {
        // The asker is moved before the thread starts, so every call queued to it runs on
        // m_thread.
        m_asker.moveToThread(&m_thread);
        m_thread.start();
    }
    ~EarlyAnswers() { stop(); }

    QObject *asker() { return &m_asker; }
    // Runs `ask` on the asking thread and waits until it has run.
    void ask(const std::function<void()> &ask) { QMetaObject::invokeMethod(&m_asker, ask, Qt::BlockingQueuedConnection); }
    // Safe from any thread: the answer `what` came `took` ms after it was asked for, due at `due`.
    void heard(const QString &what, qint64 took, qint64 due)
    {
        // heard() runs on the asking thread while waitFor polls from the test thread, so both take
        // the lock.
        QMutexLocker locked(&m_lock);
        if (took < due)
            m_early.append(QStringLiteral("%1 after %2 of %3 ms").arg(what).arg(took).arg(due));
        // Every answer is counted, early or not, so waitFor can tell when all have arrived.
        ++m_heard;
    }
    bool waitFor(int answers)
    {
        // Needs exactly `answers` answers within 20 s. Any extra answer would keep it from ever
        // matching.
        return QTest::qWaitFor([&] { QMutexLocker locked(&m_lock); return m_heard == answers; }, 20000);
    }
    bool stop()
    {
        m_thread.quit();
        // Returns false if the thread is still running after 10 s.
        return m_thread.wait(10000);
    }
    QString early() const { return m_early.join(QStringLiteral(", ")); }

private:
    QThread m_thread;
    QObject m_asker;
    mutable QMutex m_lock;
    QStringList m_early;
    int m_heard = 0;
};

} // namespace

class tst_PXScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Start, stop, completion.
    void startWithoutUsableInterface();
    void cancelledStartChangesNothing();
    void wholeScanCompletes();
    void completionWaitsForTheLastOfThree_data();
    void completionWaitsForTheLastOfThree();
    void scriptedTimesAreNeverEarly();
    void scriptedArpTimesAreNeverEarly_data();
    void scriptedArpTimesAreNeverEarly();
    void stopLeavesIdleAndNeverComplete();
    void staleResultsAreIgnored();
    void sparseNetworkIsIncomplete_data();
    void sparseNetworkIsIncomplete();
    void coreProbeThatCouldNotRun_data();
    void coreProbeThatCouldNotRun();
    void finishedBeforeTheLastListStillProbesItsHosts();
    void candidateHostsAreCountedDeterministically_data();
    void candidateHostsAreCountedDeterministically();

    // Ingest.
    void arpRowsGiveWayToRicherFindings();
    void everyLocalHostIsProbedOnce();
    void serviceTypesAddBrowsers();

    // Snapshots and the delegate.
    void snapshotsAreThrottled();
    void subscribersShareSnapshotsAndLeave();
    void servicesOutliveTheObservationWindow();
    void batchesQueuedAtTheWindowsEndAreDropped();
    void portDescriptions();
    void streamKeepsOnlyTheNewest();
};

void tst_PXScanner::startWithoutUsableInterface()
{
    // With no multicast and no IPv4 interface, the scan must fail at once: error status, inactive
    // and incomplete, with no sweep, no browser and no items.
    Script script;
    script.multicastInterfaces = {};
    script.ipv4Interfaces = {};
    Harness h(script);
    h.subscribe();
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::error, 2000));
    const PXScanner::State s = h.state();
    QVERIFY(!s.isScanActive);
    QVERIFY(s.scanIncomplete);
    QVERIFY(s.itemsByType.isEmpty());
    QCOMPARE(h.probes->arpSweepsStarted(), 0);
    QVERIFY(h.probes->browsedTypes().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !h.snapshots.isEmpty() && h.snapshots.last().statusByType.value(Type::device).kind() == StatusCase::error; }, 2000));
    QVERIFY(h.snapshots.last().sections.isEmpty());
}

void tst_PXScanner::cancelledStartChangesNothing()
{
    Script script;
    // The sweep never ends by itself, so the first scan stays active for as long as the test runs.
    script.arpFinishedAt.reset();
    Harness h(script);
    const QUuid first = h.start();
    QVERIFY(QTest::qWaitFor([&] { return h.state().currentScanID == first; }, 2000));
    // A token cancelled beforehand must turn both the new start and the stop into no-ops. The 50
    // ms wait lets them reach the scanner before its state is read.
    PXCancelToken withdrawn;
    withdrawn.cancel();
    h.scanner->startScan(QUuid::createUuid(), withdrawn);
    h.scanner->stopScan(true, withdrawn);
    QTest::qWait(50);
    const PXScanner::State s = h.state();
    QCOMPARE(s.currentScanID, first);
    QVERIFY(s.isScanActive);
    // A second sweep would mean the withdrawn start had run.
    QCOMPARE(h.probes->arpSweepsStarted(), 1);
}

void tst_PXScanner::wholeScanCompletes()
{
    Script script;
    // Timeline: the ARP lists come at 20 ms (.10 and .11) and 60 ms (.10 gains a MAC, .12
    // appears), ONVIF names .12 at 30 ms, and .10's host probe finds RTSP video at 20 ms. The
    // sweep ends at 100 ms, and the 300 ms window ends the scan.
    script.arpLists = {{20ms, arpList({"10.77.0.10", "10.77.0.11"})},
                       {60ms, {arp("10.77.0.10", "AA:BB:CC:00:00:10"), arp("10.77.0.11"), arp("10.77.0.12")}}};
    script.arpFinishedAt = 100ms;
    script.onvifMaps = {{30ms, onvifAt("10.77.0.12")}};
    script.hosts.insert("10.77.0.10", {20ms, {rtsp("10.77.0.10", 554, true)}, {}, false});
    Harness h(script);
    h.subscribe();
    const QUuid id = h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle));
    const PXScanner::State s = h.state();
    QVERIFY(!s.isScanActive);
    QVERIFY(!s.scanIncomplete);
    QCOMPARE(s.pendingServiceProbes, 0);
    QVERIFY(s.serviceProbeHosts.isEmpty());
    QCOMPARE(s.statusByType.value(Type::arp), PXScanStatus::idle());
    // The ONVIF and RTSP cameras took the places of their ARP rows; placeholders have gone but that
    // of `other`, which nothing replaces.
    QCOMPARE(ids(s.itemsByType.value(Type::arp)), (QStringList{"10.77.0.11"}));
    QCOMPARE(ids(s.itemsByType.value(Type::rtsp)), (QStringList{"10.77.0.10:554"}));
    QVERIFY(!s.itemsByType.contains(Type::device));
    QVERIFY(dynamic_cast<const PXScannerInProgressItem *>(s.itemsByType.value(Type::other).value(0).get()));
    QStringList probed = h.probes->probedHosts();
    probed.sort();
    // .11 and .12 have no scripted host entry but are still probed, once each.
    QCOMPARE(probed, (QStringList{"10.77.0.10", "10.77.0.11", "10.77.0.12"}));

    QVERIFY(QTest::qWaitFor([&] { return lastSnapshotIs(h.snapshots, id, PXScanStatus::idle()); }, 2000));
    const PXScannerPresentation &last = h.snapshots.last();
    // Two cameras, .10 by RTSP and .12 by ONVIF, and one other, .11.
    QCOMPARE(last.cameras, 2);
    QCOMPARE(last.other, 1);
    QVERIFY(!last.scanIncomplete);
    QCOMPARE(last.sections.size(), 1);
    // Cameras first once the scan is over.
    QCOMPARE(last.sections[0].rows.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const auto *record = dynamic_cast<const PXDeviceRecord *>(last.itemsByID.value(last.sections[0].rows[i].id).get());
        QVERIFY(record);
        QCOMPARE(record->classification(), PXDeviceClassification::confirmedCamera);
    }
    QCOMPARE(last.sections[0].rows[2].name, QStringLiteral("10.77.0.11"));
}

void tst_PXScanner::completionWaitsForTheLastOfThree_data()
{
    // A scan completes when three things are all done: the 300 ms observation window, the ARP
    // sweep (arpAt), and each host probe, asked after the 10 ms list and answering probeDelay
    // later. For example, in "host probe last" the probe answers at about 10 + 700 ms, so
    // completion comes no earlier than 700 ms.
    QTest::addColumn<int>("arpAt");
    QTest::addColumn<int>("probeDelay");
    QTest::addColumn<int>("expectedAfter");
    QTest::newRow("window last") << 50 << 50 << 300;
    QTest::newRow("sweep last") << 600 << 50 << 600;
    QTest::newRow("host probe last") << 50 << 700 << 700;
}

void tst_PXScanner::completionWaitsForTheLastOfThree()
{
    QFETCH(int, arpAt);
    QFETCH(int, probeDelay);
    QFETCH(int, expectedAfter);
    Script script;
    script.arpLists = {{10ms, arpList({"10.77.0.10"})}};
    script.arpFinishedAt = std::chrono::milliseconds(arpAt);
    script.hosts.insert("10.77.0.10", {std::chrono::milliseconds(probeDelay), {}, {}, false});
    Harness h(script);
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 5000));
    const qint64 took = h.clock.elapsed();
    QVERIFY2(took >= expectedAfter, qPrintable(QString::number(took)));
    // The upper bound leaves 1.5 s of slack for a busy machine.
    QVERIFY2(took < expectedAfter + 1500, qPrintable(QString::number(took)));
}

// The scan's completion is measured against the script's times, so they are lower bounds: a
// scripted answer never comes before its time, as a coarse timer's may (up to 5 % early).
void tst_PXScanner::scriptedTimesAreNeverEarly()
{
    constexpr int count = 24;
    Script script;
    // Delays run from 300 ms (i = 0) to 300 + 13 × 23 = 599 ms (i = 23), spread so that answers
    // come at distinct times.
    for (int i = 0; i < count; ++i)
        script.hosts.insert(QStringLiteral("10.77.0.%1").arg(10 + i), {std::chrono::milliseconds(300 + 13 * i), {}, {}, false});
    PXScriptedScanProbes probes(script);

    EarlyAnswers answers;
    // The probe handles are held here for the whole test.
    std::vector<std::shared_ptr<PXScanHostProbe>> pending;
    answers.ask([&] {
        for (int i = 0; i < count; ++i) {
            const QString host = QStringLiteral("10.77.0.%1").arg(10 + i);
            const qint64 delay = 300 + 13 * i;
            // Each host gets its own clock, started just before its ask, so the elapsed time
            // covers only that answer.
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            pending.push_back(probes.probeHost(host, {}, [&answers, host, delay, clock](PXScanHostProbeOutcome) {
                answers.heard(host, clock->elapsed(), delay);
            }));
        }
    });
    QVERIFY(answers.waitFor(count));
    // The asking thread is stopped before the list of early answers is read.
    QVERIFY(answers.stop());
    QVERIFY2(answers.early().isEmpty(), qPrintable(answers.early()));
}

void tst_PXScanner::scriptedArpTimesAreNeverEarly_data()
{
    QTest::addColumn<bool>("finishes");
    QTest::newRow("lists") << false;
    QTest::newRow("finished") << true;
}

// The same for the sweep's lists and its end. A single shot that names no timer type is coarse
// from 2 s on, so the times lie past that; each row plays one sweep's lists, or ends as many
// sweeps, all at once.
void tst_PXScanner::scriptedArpTimesAreNeverEarly()
{
    QFETCH(bool, finishes);
    constexpr int count = 24;
    // at(i) spans 2000 ms (i = 0) to 2161 ms (i = 23), all past the 2 s mark.
    const auto at = [](int i) { return qint64(2000 + 7 * i); };
    PXScriptedScanProbes probes;

    EarlyAnswers answers;
    QObject *asker = answers.asker();
    std::vector<std::unique_ptr<PXScanArpSweep>> sweeps;
    answers.ask([&] {
        for (int i = 0; i < (finishes ? count : 1); ++i) {
            Script script;
            if (finishes) {
                script.arpFinishedAt = std::chrono::milliseconds(at(i));
            } else {
                // Each list names its own time by its one neighbour; the sweep never ends by itself.
                script.arpFinishedAt.reset();
                for (int j = 0; j < count; ++j)
                    script.arpLists.append({std::chrono::milliseconds(at(j)), arpList({QStringLiteral("10.77.0.%1").arg(10 + j)})});
            }
            // The script is set before each sweep is made, so each of the 24 sweeps in the
            // "finished" row takes its own end time.
            probes.setScript(script);
            auto sweep = probes.makeArpSweep();
            auto clock = std::make_shared<QElapsedTimer>();
            // Connected with the asker as context, so the handlers run on the asking thread that
            // started the sweep.
            QObject::connect(sweep.get(), &PXScanArpSweep::finished, asker, [&answers, clock, at, i] {
                answers.heard(QStringLiteral("end %1").arg(i), clock->elapsed(), at(i));
            });
            QObject::connect(sweep.get(), &PXScanArpSweep::servicesChanged, asker,
                             [&answers, clock, at](const QList<PXArpService> &list) {
                                 if (list.isEmpty())
                                     return; // the sweep's start
                                 const int j = list.front().addr.section(QLatin1Char('.'), 3).toInt() - 10;
                                 answers.heard(QStringLiteral("list %1").arg(j), clock->elapsed(), at(j));
                             });
            clock->start();
            sweep->start();
            sweeps.push_back(std::move(sweep));
        }
    });
    QVERIFY(answers.waitFor(count));
    // The sweeps were made on the asking thread, so they are destroyed there too, before that
    // thread stops.
    answers.ask([&] { sweeps.clear(); });
    QVERIFY(answers.stop());
    QVERIFY2(answers.early().isEmpty(), qPrintable(answers.early()));
}

void tst_PXScanner::stopLeavesIdleAndNeverComplete()
{
    Script script;
    script.arpLists = {{10ms, arpList({"10.77.0.10"})}};
    script.arpFinishedAt.reset();
    // The 5 s probe is still pending when the stop comes, so the stop must cancel it.
    script.hosts.insert("10.77.0.10", {5000ms, {}, {}, false});
    Harness h(script);
    h.subscribe();
    const QUuid id = h.start();
    QVERIFY(QTest::qWaitFor([&] { return h.state().serviceProbeHosts.size() == 1; }, 2000));
    h.scanner->stopScan(true);
    QVERIFY(h.waitForDevice(StatusCase::idle, 2000));
    const PXScanner::State s = h.state();
    QVERIFY(!s.isScanActive);
    QVERIFY(s.scanIncomplete);
    QCOMPARE(s.pendingServiceProbes, 0);
    QVERIFY(s.serviceProbeHosts.isEmpty());
    // A stop leaves no current scan of that id, while the presentation keeps the stopped scan's
    // id.
    QVERIFY(s.currentScanID != id);
    QCOMPARE(s.presentationScanID, id);
    QCOMPARE(h.probes->cancelledHostProbes(), 1);
    // The snapshot after the stop shows the stopped scan's results, as not complete.
    QVERIFY(QTest::qWaitFor([&] { return lastSnapshotIs(h.snapshots, id, PXScanStatus::idle()); }, 2000));
    QVERIFY(h.snapshots.last().scanIncomplete);
    QVERIFY(h.snapshots.last().itemsByID.contains("network:10.77.0.10"));
    // Nothing of the stopped scan runs on: no window end, no completion.
    QTest::qWait(400);
    QVERIFY(!h.state().observationWindowFinished);
}

void tst_PXScanner::staleResultsAreIgnored()
{
    Script first;
    first.arpLists = {{10ms, arpList({"10.77.0.10"})}};
    // The first scan's probe answers RTSP video 300 ms after it is asked. The second scan starts
    // while that probe is still pending.
    first.hosts.insert("10.77.0.10", {300ms, {rtsp("10.77.0.10", 554, true)}, {}, true});
    Harness h(first);
    h.start();
    QVERIFY(QTest::qWaitFor([&] { return h.state().serviceProbeHosts.size() == 1; }, 2000));

    Script second;
    second.arpLists = {{10ms, arpList({"10.77.0.20"})}};
    // The script is swapped before the second start, so only the second scan sees .20.
    h.probes->setScript(second);
    const QUuid id2 = h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    QTest::qWait(400); // the first scan's probe answers by now, after its cancel
    const PXScanner::State s = h.state();
    QCOMPARE(s.currentScanID, id2);
    QVERIFY(!s.itemsByType.contains(Type::rtsp) || s.itemsByType.value(Type::rtsp).isEmpty());
    QVERIFY(!s.knownAddresses.contains("10.77.0.10"));
    QCOMPARE(ids(s.itemsByType.value(Type::arp)), QStringList{"10.77.0.20"});
    QCOMPARE(s.portProbeAddresses, QSet<QString>{"10.77.0.20"});
    QCOMPARE(s.pendingServiceProbes, 0);
}

void tst_PXScanner::sparseNetworkIsIncomplete_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<int>("neighbours");
    QTest::addColumn<bool>("incomplete");
    // Rows pair a scripted count of candidate hosts with the number of ARP neighbours found. In
    // each row the scan must end with an error exactly when it is marked incomplete.
    QTest::newRow("40 hosts, 1 neighbour") << 40 << 1 << true;
    QTest::newRow("40 hosts, none") << 40 << 0 << true;
    QTest::newRow("40 hosts, 2 neighbours") << 40 << 2 << false;
    QTest::newRow("32 hosts, 1 neighbour") << 32 << 1 << true;
    QTest::newRow("20 hosts, 1 neighbour") << 20 << 1 << false;
}

void tst_PXScanner::sparseNetworkIsIncomplete()
{
    QFETCH(int, candidates);
    QFETCH(int, neighbours);
    QFETCH(bool, incomplete);
    Script script;
    script.candidateHostCount = candidates;
    QStringList addresses;
    for (int i = 0; i < neighbours; ++i)
        addresses.append(QStringLiteral("10.77.0.%1").arg(10 + i));
    script.arpLists = {{10ms, arpList(addresses)}};
    Harness h(script);
    h.start();
    // An incomplete scan ends in error, a complete one in idle.
    QVERIFY(h.waitForDevice(incomplete ? StatusCase::error : StatusCase::idle, 3000));
    QCOMPARE(h.state().scanIncomplete, incomplete);
}

void tst_PXScanner::coreProbeThatCouldNotRun_data()
{
    QTest::addColumn<Script>("script");
    // Each row takes away one core probe, or its precondition: DNS-SD, the default route that
    // ONVIF needs, the sweep, or multicast.
    Script noAvahi;
    noAvahi.bonjourCanRun = false;
    QTest::newRow("no DNS-SD daemon") << noAvahi;
    Script noRoute;
    noRoute.hasDefaultRoute = false;
    QTest::newRow("no default route") << noRoute;
    Script wide;
    wide.sweepCoversSubnets = false;
    QTest::newRow("subnet too wide to sweep") << wide;
    Script noMulticast;
    noMulticast.multicastInterfaces = {};
    QTest::newRow("no multicast interface") << noMulticast;
}

void tst_PXScanner::coreProbeThatCouldNotRun()
{
    QFETCH(Script, script);
    // ARP still finds two hosts, yet the scan must still be incomplete and end in error.
    script.arpLists = {{10ms, arpList({"10.77.0.10", "10.77.0.11"})}};
    Harness h(script);
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::error, 3000));
    QVERIFY(h.state().scanIncomplete);
}

void tst_PXScanner::finishedBeforeTheLastListStillProbesItsHosts()
{
    Script script;
    // The sweep never ends by itself. The test ends it by hand, in the same call that delivers its
    // last list.
    script.arpFinishedAt.reset();
    Harness h(script);
    h.start();
    QVERIFY(QTest::qWaitFor([&] { return h.probes->arpSweepsStarted() == 1; }, 2000));
    // Run on the scanner's thread, where the scripted answers are normally delivered.
    h.onScanner([&] { h.probes->finishArpSweep(arpList({"10.77.0.10", "10.77.0.11"})); });
    QVERIFY(QTest::qWaitFor([&] { return h.state().arpFinished; }, 2000));
    // The list was handled before the sweep counted as finished.
    const PXScanner::State s = h.state();
    QCOMPARE(s.portProbeAddresses, (QSet<QString>{"10.77.0.10", "10.77.0.11"}));
    QCOMPARE(ids(s.itemsByType.value(Type::arp)), (QStringList{"10.77.0.10", "10.77.0.11"}));
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    QStringList probed = h.probes->probedHosts();
    probed.sort();
    QCOMPARE(probed, (QStringList{"10.77.0.10", "10.77.0.11"}));
}

void tst_PXScanner::candidateHostsAreCountedDeterministically_data()
{
    using I = PXLocalNetwork::IPv4Interface;
    QTest::addColumn<QList<I>>("interfaces");
    QTest::addColumn<int>("expected");
    QTest::newRow("/24") << QList<I>{{"lab0", 0x0A4D0001u, 0xFFFFFF00u}} << 32;
    QTest::newRow("/27, own address inside") << QList<I>{{"lab0", 0x0A4D0005u, 0xFFFFFFE0u}} << 29;
    QTest::newRow("/27 on two interfaces") << QList<I>{{"lab0", 0x0A4D0005u, 0xFFFFFFE0u}, {"lab1", 0x0A4D0006u, 0xFFFFFFE0u}}
                                           << 28;
    QTest::newRow("two /28") << QList<I>{{"lab0", 0x0A4D0001u, 0xFFFFFFF0u}, {"lab1", 0x0A4E0001u, 0xFFFFFFF0u}} << 26;
    QTest::newRow("/30") << QList<I>{{"lab0", 0x0A4D0001u, 0xFFFFFFFCu}} << 1;
    QTest::newRow("/31") << QList<I>{{"lab0", 0x0A4D0001u, 0xFFFFFFFEu}} << 0;
    QTest::newRow("none") << QList<I>{} << 0;
}

void tst_PXScanner::candidateHostsAreCountedDeterministically()
{
    QFETCH(QList<PXLocalNetwork::IPv4Interface>, interfaces);
    QFETCH(int, expected);
    Script script;
    script.ipv4Interfaces = interfaces;
    // With no scripted count, the probes count the candidates from the interfaces themselves.
    script.candidateHostCount.reset();
    const PXScriptedScanProbes probes(script);
    // Twenty calls must all give the same count.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(probes.candidateHostCount(32), expected);
}

void tst_PXScanner::arpRowsGiveWayToRicherFindings()
{
    Script script;
    // ARP first, then ONVIF names one of its hosts; later ARP lists never bring the row back.
    script.arpLists = {{10ms, arpList({"10.77.0.10", "10.77.0.40"})},
                       {80ms, arpList({"10.77.0.10", "10.77.0.40", "10.77.0.50"})}};
    script.onvifMaps = {{40ms, onvifAt("10.77.0.40")}};
    // An SSDP device classified as a non-camera displaces its row just the same.
    PXSSDPDevice tv;
    tv.id = "uuid:tv::upnp:rootdevice";
    tv.address = "10.77.0.50";
    script.ssdpLists = {{120ms, {tv}}};
    script.arpFinishedAt = 200ms;
    Harness h(script);
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    const PXScanner::State s = h.state();
    QCOMPARE(ids(s.itemsByType.value(Type::arp)), QStringList{"10.77.0.10"});
    QVERIFY(s.knownAddresses.contains("10.77.0.40"));
    QVERIFY(s.knownAddresses.contains("10.77.0.50"));
    // An address that only ARP has seen must not be in knownAddresses.
    QVERIFY(!s.knownAddresses.contains("10.77.0.10"));
}

void tst_PXScanner::everyLocalHostIsProbedOnce()
{
    Script script;
    script.arpLists = {{10ms, arpList({"10.77.0.50", "10.77.0.50", "192.168.9.9"})},
                       {30ms, arpList({"10.77.0.50"})}};
    script.bonjourLists.insert("_http._tcp.", {{20ms, {service("printer", "_http._tcp.", {"10.77.0.50", "fe80::1%lab0"})}}});
    PXSSDPDevice d;
    d.id = "uuid:x";
    d.address = "10.77.0.50";
    d.location = QUrl("http://10.77.0.51:1400/desc.xml");
    script.ssdpLists = {{25ms, {d}}};
    script.onvifMaps = {{15ms, onvifAt("203.0.113.7")}};
    Harness h(script);
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    QStringList probed = h.probes->probedHosts();
    probed.sort();
    // The exact list comparison would catch a repeated probe. .51 comes only from the SSDP
    // device's location URL, and the link-local address keeps its zone.
    QCOMPARE(probed, (QStringList{"10.77.0.50", "10.77.0.51", "fe80::1%lab0"}));
    const PXScanner::State s = h.state();
    // A host off the local network is known but never probed.
    QVERIFY(s.knownAddresses.contains("203.0.113.7"));
    QVERIFY(!s.portProbeAddresses.contains("203.0.113.7"));
    QVERIFY(!s.portProbeAddresses.contains("192.168.9.9"));
}

void tst_PXScanner::serviceTypesAddBrowsers()
{
    Script script;
    script.bonjourLists.insert("_services._dns-sd._udp.",
                               {{10ms,
                                 {service("_HTTP", "_tcp.local.", {}, "."), service("_ipp", "_tcp.local.", {}, "."),
                                  service("_ipp", "_sub.local.", {}, "."), service("_foo._tcp", "whatever", {}, "."),
                                  service("_spotify-connect", "_tcp.local.", {}, ".")}}});
    Harness h(script);
    h.start();
    // The test waits for the service types to arrive, then waits another 50 ms so that any extra
    // browser would show in the exact comparison below.
    QVERIFY(QTest::qWaitFor([&] { return h.probes->browsedTypes().size() >= 13; }, 2000));
    QTest::qWait(50);
    const QStringList types = h.probes->browsedTypes();
    // The config's ten types are browsed first, in order, and then the types learned from the
    // meta-query follow.
    QCOMPARE(types.mid(0, 10), h.scanner->config().bonjourTypes);
    // Of the five answers, "_ipp" on "_sub" and "_HTTP" add no browser here, and "_foo._tcp" with
    // an odd domain still gives "_foo._tcp.".
    QCOMPARE(types.mid(10), (QStringList{"_services._dns-sd._udp.", "_ipp._tcp.", "_foo._tcp.", "_spotify-connect._tcp."}));
}

void tst_PXScanner::snapshotsAreThrottled()
{
    Script script;
    QList<PXScriptedScanProbes::Timed<QList<PXArpService>>> burst;
    QStringList growing;
    for (int i = 0; i < 10; ++i) {
        growing.append(QStringLiteral("10.77.0.%1").arg(10 + i));
        // Ten lists, 10 ms apart from 0 to 90 ms, each one host longer than the one before.
        burst.append({std::chrono::milliseconds(i * 10), arpList(growing)});
    }
    script.arpLists = burst;
    script.arpFinishedAt.reset();
    PXScanner::Config config = Harness::fastConfig();
    // A 350 ms delay is longer than the whole burst, and the 1200 ms window keeps the scan open
    // while snapshots are timed.
    config.presentationDelay = 350ms;
    config.observationWindow = 1200ms;
    Harness h(script, config);
    h.subscribe();
    QVERIFY(QTest::qWaitFor([&] { return h.snapshots.size() == 1; }, 2000)); // the one at subscribing
    h.start();
    // The start and ten lists within 0.1 seconds: one snapshot, 0.35 seconds after the start.
    QVERIFY(QTest::qWaitFor([&] { return h.snapshots.size() >= 2; }, 3000));
    QTest::qWait(100);
    QCOMPARE(h.snapshots.size(), 2);
    // Measured from start(), the one snapshot for the burst comes after the 350 ms delay and well
    // before 1 s.
    QVERIFY2(h.times[1] >= 350 && h.times[1] < 1000, qPrintable(QString::number(h.times[1])));
    QCOMPARE(h.snapshots[1].sections.value(0).rows.size(), 10);
    h.onScanner([&] { h.probes->finishArpSweep(); });
    QVERIFY(QTest::qWaitFor([&] { return h.snapshots.last().statusByType.value(Type::device) == PXScanStatus::idle(); }, 3000));
    for (int i = 2; i < h.times.size(); ++i)
        QVERIFY2(h.times[i] - h.times[i - 1] >= 340, qPrintable(QString::number(h.times[i] - h.times[i - 1])));
}

void tst_PXScanner::subscribersShareSnapshotsAndLeave()
{
    Script script;
    script.arpLists = {{10ms, arpList({"10.77.0.10"})}};
    Harness h(script);
    Harness &a = h;
    a.subscribe();
    std::unique_ptr<PXPresentationStream> other = h.scanner->presentations();
    QList<PXScannerPresentation> otherSnapshots;
    connect(other.get(), &PXPresentationStream::available, this, [&] {
        if (auto p = other->take())
            otherSnapshots.append(*p);
    });
    // A count of 2 shows that both streams registered with the scanner.
    QVERIFY(QTest::qWaitFor([&] { return h.state().subscriberCount == 2; }, 2000));
    // Subscribing before any scan: an empty snapshot at once.
    QVERIFY(QTest::qWaitFor([&] { return !a.snapshots.isEmpty() && !otherSnapshots.isEmpty(); }, 2000));
    QVERIFY(a.snapshots.first().sections.isEmpty());
    QVERIFY(a.snapshots.first().statusByType.isEmpty());
    // The empty snapshot carries the presentation's current scan id, even before any scan has run.
    QCOMPARE(a.snapshots.first().scanID, h.state().presentationScanID);

    const QUuid id = h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    QVERIFY(QTest::qWaitFor([&] { return lastSnapshotIs(otherSnapshots, id, PXScanStatus::idle()); }, 2000));
    QVERIFY(QTest::qWaitFor([&] { return lastSnapshotIs(a.snapshots, id, PXScanStatus::idle()); }, 2000));
    // Both subscribers get equal final snapshots.
    QCOMPARE(a.snapshots.last(), otherSnapshots.last());

    // Destroying the stream unsubscribes it.
    other.reset();
    QVERIFY(QTest::qWaitFor([&] { return h.state().subscriberCount == 1; }, 2000));
}

void tst_PXScanner::servicesOutliveTheObservationWindow()
{
    Script script;
    const PXDiscoveryServiceInfoPtr cam = service("Door Cam", "_axis-video._tcp.", {"10.77.0.30"});
    script.bonjourLists.insert("_axis-video._tcp.", {{10ms, {cam}}});
    Harness h(script);
    h.start();
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    // The window has stopped every browser by the time of completion, yet the services found
    // remain answerable below.
    QVERIFY(h.state().browserTypes.isEmpty()); // every browser stopped with the window

    auto ask = [&](const QString &address) {
        std::optional<PXDiscoveryServiceList> answer;
        h.scanner->services(address, this, [&answer](const PXDiscoveryServiceList &l) { answer = l; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 2000))
            qFatal("no answer");
        return *answer;
    };
    QCOMPARE(ask("10.77.0.30"), PXDiscoveryServiceList{cam});
    QVERIFY(ask("10.77.0.31").isEmpty());

    // The next scan starts afresh.
    h.probes->setScript(Script());
    h.start();
    QVERIFY(QTest::qWaitFor([&] { return h.state().isScanActive; }, 2000));
    // Once the new scan is active, the last scan's services are gone.
    QVERIFY(ask("10.77.0.30").isEmpty());
}

// The window ends while a browser's batch and a service-type batch are still queued: neither may
// undo what the scan found nor start a browser that nothing would stop.
void tst_PXScanner::batchesQueuedAtTheWindowsEndAreDropped()
{
    Script script;
    const PXDiscoveryServiceInfoPtr cam = service("Door Cam", "_axis-video._tcp.", {"10.77.0.30"});
    script.bonjourLists.insert("_axis-video._tcp.", {{10ms, {cam}}});
    script.arpFinishedAt.reset();
    PXScanner::Config config = Harness::fastConfig();
    // The window lasts 60 s so that the test can fire it by hand.
    config.observationWindow = 60s; // ended by hand below
    Harness h(script, config);
    h.start();
    QVERIFY(QTest::qWaitFor([&] { return !h.state().itemsByType.value(Type::bonjour).isEmpty(); }, 3000));

    QTimer *window = nullptr;
    // The window timer is the scanner's only QTimer child whose interval is 60000 ms.
    for (QTimer *timer : h.scanner->findChildren<QTimer *>()) {
        if (timer->interval() == 60000)
            window = timer;
    }
    QVERIFY(window);
    h.onScanner([&] {
        // Both batches are queued for the scanner when the window ends, in the same turn.
        Q_EMIT h.probes->browser("_axis-video._tcp.")->servicesChanged({cam});
        Q_EMIT h.probes->browser("_services._dns-sd._udp.")->servicesChanged({service("_late", "_tcp.local.", {}, ".")});
        // The timeout signal is emitted in the same turn as both emits, so the window ends while
        // both batches are still queued for the scanner.
        QMetaObject::invokeMethod(window, "timeout");
    });
    // The sweep is ended by hand, since its script never ends it.
    h.onScanner([&] { h.probes->finishArpSweep(); });
    QVERIFY(h.waitForDevice(StatusCase::idle, 3000));
    QTest::qWait(100);

    const PXScanner::State state = h.state();
    QVERIFY(state.browserTypes.isEmpty());
    // The late service type must not have started a browser after the window.
    QVERIFY(!h.probes->browsedTypes().contains(QStringLiteral("_late._tcp.")));
    // The requeued camera batch must leave a single item.
    QCOMPARE(ids(state.itemsByType.value(Type::bonjour)).size(), 1);
    std::optional<PXDiscoveryServiceList> answer;
    h.scanner->services(QStringLiteral("10.77.0.30"), this, [&answer](const PXDiscoveryServiceList &l) { answer = l; });
    QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    QCOMPARE(*answer, PXDiscoveryServiceList{cam});
}

void tst_PXScanner::portDescriptions()
{
    const auto &index = KnownPortIndex::shared().portNamesByNumber();
    // shared becomes the first port with at least two names, or stays −1 if there is none.
    // uncovered is the lowest port from 1 that the index does not list.
    int shared = -1;
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
        if (it.value().size() >= 2) {
            shared = it.key();
            break;
        }
    }
    int uncovered = 1;
    while (index.contains(uncovered))
        ++uncovered;
    Harness h(Script{});
    auto ask = [&](int port) {
        std::optional<QList<KnownPortEntry>> answer;
        h.scanner->portDescriptions(port, this, [&answer](const QList<KnownPortEntry> &l) { answer = l; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 2000))
            qFatal("no answer");
        return *answer;
    };
    QVERIFY(ask(uncovered).isEmpty());
    // The shared-port check runs only when the index has such a port.
    if (shared > 0) {
        const QList<KnownPortEntry> entries = ask(shared);
        QCOMPARE(entries, index.value(shared));
        QVERIFY(entries.size() >= 2);
    }
    // 554 must be listed, and its first entry's port field must contain 554.
    QVERIFY(ask(554).value(0).port.contains(554));
}

void tst_PXScanner::streamKeepsOnlyTheNewest()
{
    int terminated = 0;
    // The callback counts terminations, which come when the stream is destroyed.
    auto [stream, producer] = PXPresentationStream::make([&terminated] { ++terminated; });
    QSignalSpy available(stream.get(), &PXPresentationStream::available);
    for (qint64 n = 1; n <= 3; ++n) {
        PXScannerPresentation p;
        p.cameras = n;
        // All three yields happen before the event loop runs, so only the newest one should
        // survive.
        producer->yield(p);
    }
    QVERIFY(available.wait(1000));
    QTest::qWait(20);
    // Three yields raised the signal only once.
    QCOMPARE(available.size(), 1);
    QCOMPARE(stream->take()->cameras, 3);
    // After one take, nothing is left.
    QCOMPARE(stream->take(), std::nullopt);
    QVERIFY(!producer->isTerminated());
    stream.reset();
    // Destroying the stream terminates the producer exactly once.
    QCOMPARE(terminated, 1);
    QVERIFY(producer->isTerminated());
    // A yield after termination goes nowhere and must not crash.
    producer->yield(PXScannerPresentation()); // lost without harm
}

QTEST_GUILESS_MAIN(tst_PXScanner)
#include "tst_PXScanner.moc"
