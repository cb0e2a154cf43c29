// The detail screen's port scans against listeners in lab hosts: which ports the quick probe and
// the extended scan find and name, the ports they probe, the progress they publish, the window
// they keep and what a cancellation leaves behind.
#include "Pexora/detail/PXPortScan.h"
#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScriptedScanProbes.h"
#include "Pexora/probes/PXLocalNetwork.h"

#include "PXFakeScannerDelegate.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString camera = QStringLiteral("10.77.0.20");
const QString camera6 = QStringLiteral("fd77::20");
const QString mute = QStringLiteral("10.77.0.30");

// Listening on the camera: quick ports, ports of the extended list, and one the table does not
// cover (which no scan may ever report).
const QList<int> quickOpen{80, 554, 8080, 37777};
const QList<int> extendedOpen{21, 3306, 9100};
const int uncovered = 45000;

// Every probe the scan starts, and how many are in flight, through the real port probe.
struct ProbeLog {
    QList<int> started;
    int inFlight = 0;
    int mostInFlight = 0;
    int answered = 0;
    // Ports started before the first answer arrived.
    int startedBeforeFirstAnswer = -1;
};

PXPortScan::Probe countingProbe(const std::shared_ptr<ProbeLog> &log)
{
    return [log](const QString &host, quint16 port, std::chrono::milliseconds timeout, QObject *context,
                 PXPortScanner::Completion completion) {
        log->started.append(port);
        log->mostInFlight = std::max(log->mostInFlight, ++log->inFlight);
        return PXPortScanner::probePort(host, port, timeout, context, [log, completion](bool open) {
            --log->inFlight;
            if (log->answered++ == 0)
                log->startedBeforeFirstAnswer = int(log->started.size());
            completion(open);
        });
    };
}

PXPortScan::Budget fixedBudget(int window)
{
    return [window] { return QtFuture::makeReadyFuture(window); };
}

QList<int> portsOf(const OpenPortList &list)
{
    QList<int> ports;
    for (const OpenPort &p : list)
        ports.append(p.port);
    return ports;
}

} // namespace

class tst_PXPortScanLab : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PXTestLab> m_lab;
    PXFakeScannerDelegate m_names;

    std::unique_ptr<PXPortScan> makeScan(const std::optional<QString> &address, int window,
                                         const std::shared_ptr<ProbeLog> &log, PXScannerDelegate *delegate = nullptr)
    {
        PXPortScan::Config config;
        config.budget = fixedBudget(window);
        config.probe = countingProbe(log);
        return std::make_unique<PXPortScan>(delegate ? delegate : &m_names, [address] { return address; }, config);
    }

    // A real event loop, not QTest::qWaitFor: that one flushes deferred deletions ahead of the
    // queued calls posted meanwhile, which the scanner's one-shot reply watchers rely on.
    static bool waitIdle(PXPortScan &scan, int timeoutMs)
    {
        if (!scan.isLoading())
            return true;
        QSignalSpy idle(&scan, &PXPortScan::loadingChanged);
        return idle.wait(timeoutMs) && !scan.isLoading();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_lab = std::make_unique<PXTestLab>();
        QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                              QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab->errorString()));
        const QString listen = QStringLiteral(
            "import socket,sys,time\n"
            "ss=[]\n"
            "for p in sys.argv[1:]:\n"
            "  s=socket.socket(socket.AF_INET6); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
            "  s.bind(('::',int(p))); s.listen(128); ss.append(s)\n"
            "time.sleep(3600)\n");
        QStringList argv{PXTestLab::python(), QStringLiteral("-c"), listen};
        for (int p : quickOpen + extendedOpen + QList<int>{uncovered})
            argv.append(QString::number(p));

        const PXTestLab::Host *cam = m_lab->addHost(
            {QStringLiteral("cam"), camera + QStringLiteral("/24"), QString(), camera6 + QStringLiteral("/64")});
        QVERIFY(cam);
        QVERIFY(m_lab->start(*cam, argv));

        // Every answer of this host is lost on the way back: each probe runs into its timeout.
        const PXTestLab::Host *silent = m_lab->addHost({QStringLiteral("mute"), mute + QStringLiteral("/24")});
        QVERIFY(silent);
        QCOMPARE(m_lab->runInHost(*silent, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                            QStringLiteral("blackhole"), QStringLiteral("10.77.0.1/32")}),
                 0);

        QVERIFY(m_lab->waitForTcp(camera, 80));
        QVERIFY(m_lab->waitForTcp(camera6, 80));
        for (int p : extendedOpen)
            QVERIFY(PXPortScan::extendedProbePorts().contains(p));
        QVERIFY(!KnownPortIndex::shared().name(uncovered));
    }

    void cleanupTestCase() { m_lab.reset(); }

    void quickProbeFindsTheOpenPorts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << camera;
        QTest::newRow("IPv6") << camera6;
    }

    void quickProbeFindsTheOpenPorts()
    {
        QFETCH(QString, address);
        // Named by the scanner itself, from its own index of the table.
        PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXScriptedScanProbes>());
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(address, 60, log, scanner.get());
        QSignalSpy listChanges(scan.get(), &PXPortScan::openPortsChanged);

        QVERIFY(scan->isLoading());
        scan->runQuickProbe();
        QVERIFY(waitIdle(*scan, 5000));

        QCOMPARE(log->started, PXPortScan::quickProbePorts());
        QCOMPARE(portsOf(scan->openPorts()), quickOpen);
        for (const OpenPort &p : scan->openPorts())
            QCOMPARE(p.name, KnownPortIndex::shared().name(p.port));
        QVERIFY(scan->openPorts().at(0).name->desc.contains(QLatin1String("HTTP")));
        QCOMPARE(scan->portsChecked(), 1.0);
        QCOMPARE(listChanges.count(), 1); // published once, not per port
        // A window of 60 starts all 34 at once.
        QCOMPARE(log->mostInFlight, 34);
        QCOMPARE(log->startedBeforeFirstAnswer, 34);
    }

    void noAddressEndsAtOnce()
    {
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(std::nullopt, 60, log);
        QSignalSpy loading(scan.get(), &PXPortScan::loadingChanged);
        bool done = false;
        scan->runQuickProbe([&] { done = true; });
        QVERIFY(done);
        QVERIFY(!scan->isLoading());
        QVERIFY(scan->openPorts().isEmpty());
        QCOMPARE(loading.count(), 1);
        QVERIFY(log->started.isEmpty());
    }

    void extendedScanPortsAndProgress()
    {
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(camera, 60, log);
        scan->runQuickProbe();
        QVERIFY(waitIdle(*scan, 5000));
        log->started.clear();

        QList<double> progress;
        connect(scan.get(), &PXPortScan::portsCheckedChanged, this, [&](double f) { progress.append(f); });
        QElapsedTimer clock;
        clock.start();
        scan->startExtendedScan();
        QVERIFY(scan->isLoading());
        QVERIFY(waitIdle(*scan, 30000));
        qInfo("extended scan of %lld ports over RST: %lld ms", qint64(log->started.size()), clock.elapsed());

        // Every port of the table once, ascending, less the quick ones.
        const QList<int> expected = KnownPortIndex::shared().portsExcluding(PXPortScan::quickProbePorts());
        QCOMPARE(log->started, expected);
        QCOMPARE(log->started.size(), 1789);
        for (int p : PXPortScan::quickProbePorts())
            QVERIFY(!log->started.contains(p));
        QVERIFY(std::is_sorted(log->started.begin(), log->started.end()));
        QVERIFY(log->started.front() >= 1 && log->started.back() <= 49152);

        // Progress from 0, then every 8th answer, then the last.
        const int n = int(expected.size());
        const int stride = PXPortScan::progressStride(n);
        QCOMPARE(stride, 8);
        QCOMPARE(progress.front(), 0.0);
        QList<double> steps;
        for (int answered = stride; answered < n; answered += stride)
            steps.append(double(answered) / n);
        steps.append(1.0);
        QCOMPARE(progress.mid(1), steps);

        QCOMPARE(portsOf(scan->openPorts()), (QList<int>{21, 80, 554, 3306, 8080, 9100, 37777}));
        QVERIFY(scan->hasRunExtendedPortScan());
        QVERIFY(log->mostInFlight <= 60);
    }

    void cancelledScanKeepsTheList()
    {
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(camera, 10, log);
        scan->runQuickProbe();
        QVERIFY(waitIdle(*scan, 5000));
        const OpenPortList before = scan->openPorts();
        QCOMPARE(portsOf(before), quickOpen);

        double progressAtCancel = -1;
        qsizetype startedAtCancel = -1;
        connect(scan.get(), &PXPortScan::portsCheckedChanged, this, [&](double f) {
            // The first published step after the start: cancel in the middle of the run.
            if (f > 0 && startedAtCancel < 0) {
                startedAtCancel = log->started.size();
                progressAtCancel = f;
                scan->cancelExtendedScan();
            }
        });
        QSignalSpy listChanges(scan.get(), &PXPortScan::openPortsChanged);
        scan->startExtendedScan();
        QVERIFY(QTest::qWaitFor([&] { return startedAtCancel >= 0; }, 10000));
        QVERIFY(!scan->isLoading());
        QCOMPARE(log->inFlight, 0); // every probe of the run was ended at once
        QTest::qWait(600);           // no late answer or new probe shows up
        QCOMPARE(log->started.size(), startedAtCancel);
        QCOMPARE(scan->openPorts(), before);
        QCOMPARE(listChanges.count(), 0);
        QCOMPARE(scan->portsChecked(), progressAtCancel);
        QVERIFY(!scan->hasRunExtendedPortScan());
        QVERIFY(startedAtCancel < 1789);
    }

    void windowIsRespected_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("10") << 10;
        QTest::newRow("12") << 12;
        QTest::newRow("24") << 24;
        QTest::newRow("60") << 60;
    }

    void windowIsRespected()
    {
        QFETCH(int, window);
        // On a host that never answers, every probe holds its slot for the full 0.8 s.
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(mute, window, log);
        QElapsedTimer clock;
        clock.start();
        scan->runQuickProbe();
        QVERIFY(waitIdle(*scan, 10000));
        const qint64 elapsed = clock.elapsed();

        const int width = std::min(window, 34);
        QCOMPARE(log->mostInFlight, width);
        QCOMPARE(log->startedBeforeFirstAnswer, width);
        QCOMPARE(log->started, PXPortScan::quickProbePorts());
        QVERIFY(scan->openPorts().isEmpty());
        const int rounds = (34 + width - 1) / width;
        QVERIFY2(elapsed >= rounds * 800 - 50 && elapsed < rounds * 800 + 600, qPrintable(QString::number(elapsed)));
    }

    void goneMidScan()
    {
        // Destroyed with probes in flight: nothing calls back into it afterwards.
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(mute, 10, log);
        scan->runQuickProbe();
        QTest::qWait(100);
        QCOMPARE(log->inFlight, 10);
        scan.reset();
        QTest::qWait(1000);
        QCOMPARE(log->answered, 0);
        QCOMPARE(log->started.size(), 10);
    }

    void interfaceReadIsSharedDuringAScan()
    {
        // A scan checks locality twice per probe; one read of the interfaces serves a burst of
        // checks, and the next burst sees changes.
        const QString other = QStringLiteral("10.79.0.5");
        QVERIFY(!PXLocalNetwork::isLocalHost(other));
        {
            PXLocalNetwork::InterfaceReuse reuse(std::chrono::milliseconds(5000));
            QVERIFY(!PXLocalNetwork::isLocalHost(other));
            QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                                     QStringLiteral("10.79.0.1/24"), QStringLiteral("dev"), m_lab->selfInterface()}),
                     0);
            QVERIFY(!PXLocalNetwork::isLocalHost(other)); // the shared read
        }
        QVERIFY(PXLocalNetwork::isLocalHost(other)); // read afresh
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("del"),
                                 QStringLiteral("10.79.0.1/24"), QStringLiteral("dev"), m_lab->selfInterface()}),
                 0);
        {
            PXLocalNetwork::InterfaceReuse reuse(std::chrono::milliseconds(0));
            QVERIFY(!PXLocalNetwork::isLocalHost(other));
        }
    }

    void portsAreNeverProbedOffTheLocalNetwork()
    {
        // The probe itself refuses: a loopback or foreign address ends closed, with no packet sent.
        QTcpServer loopback;
        QVERIFY(loopback.listen(QHostAddress::LocalHost, 8080));
        auto log = std::make_shared<ProbeLog>();
        auto scan = makeScan(QStringLiteral("127.0.0.1"), 60, log);
        QElapsedTimer clock;
        clock.start();
        scan->runQuickProbe();
        QVERIFY(waitIdle(*scan, 3000));
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(scan->openPorts().isEmpty());
        QVERIFY(!loopback.hasPendingConnections());
    }
};

QTEST_GUILESS_MAIN(tst_PXPortScanLab)
#include "tst_PXPortScanLab.moc"
