#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXRealScanProbes.h"
#include "Pexora/engine/PXScanner.h"

#include "PXLabRequired.h"
#include "PXExtraInterfaces.h"
#include "PXScanLab.h"
#include "../probes/PXTcpActiveOpens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Whole scans with the real probes against the lab of real peers (PXScanLab).
namespace {

using C = PXDeviceClassification;

struct Expected {
    QString address;
    C classification;
    int confidence;
};

int countLines(const QString &path, const QByteArray &needle)
{
    return PXScanLab::countLines(path, needle);
}

QByteArray readFile(const QString &path)
{
    return PXScanLab::readFile(path);
}

// One scan watched through a subscription: its snapshots and when they came.
class ScanWatch : public QObject
{
public:
    explicit ScanWatch(PXScanner &scanner)
        : m_stream(scanner.presentations())
    {
        connect(m_stream.get(), &PXPresentationStream::available, this, [this] {
            if (auto p = m_stream->take()) {
                snapshots.append(*p);
                times.append(clock.isValid() ? clock.elapsed() : -1);
            }
        });
    }

    std::optional<PXScannerPresentation> finalOf(const QUuid &id) const
    {
        for (qsizetype i = snapshots.size() - 1; i >= 0; --i) {
            const PXScannerPresentation &p = snapshots[i];
            const auto device = p.statusByType.constFind(PXScannerItemType::device);
            if (p.scanID == id && device != p.statusByType.constEnd() && !device->isActive())
                return p;
        }
        return std::nullopt;
    }

    qint64 timeOfFinal(const QUuid &id) const
    {
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            const auto device = snapshots[i].statusByType.constFind(PXScannerItemType::device);
            if (snapshots[i].scanID == id && device != snapshots[i].statusByType.constEnd() && !device->isActive())
                return times[i];
        }
        return -1;
    }

    QList<PXScannerPresentation> snapshots;
    QList<qint64> times;
    QElapsedTimer clock;

private:
    std::unique_ptr<PXPresentationStream> m_stream;
};

QList<const PXDeviceRecord *> recordsWith(const PXScannerPresentation &p, const QString &address)
{
    QList<const PXDeviceRecord *> found;
    for (const PXScannerSection &section : p.sections) {
        for (const PXScannerRow &row : section.rows) {
            const auto *r = dynamic_cast<const PXDeviceRecord *>(p.itemsByID.value(row.id).get());
            if (r && r->addrs().contains(address))
                found.append(r);
        }
    }
    return found;
}

// Every lab host with its expected verdict, and the counts; empty when all hold, else what does not.
QString labVerdictsWrong(const PXScannerPresentation &last)
{
    const QList<Expected> expected = {
        {QStringLiteral("10.77.0.2"), C::unknown, 0},          {QStringLiteral("10.77.0.10"), C::confirmedCamera, 95},
        {QStringLiteral("10.77.0.11"), C::likelyCamera, 80},   {QStringLiteral("10.77.0.12"), C::likelyCamera, 80},
        {QStringLiteral("10.77.0.13"), C::other, 0},           {QStringLiteral("10.77.0.14"), C::confirmedCamera, 95},
        {QStringLiteral("10.77.0.15"), C::unknown, 0},         {QStringLiteral("10.77.0.16"), C::unknown, 0},
        {QStringLiteral("10.77.0.17"), C::unknown, 0},         {QStringLiteral("10.77.0.18"), C::unknown, 0},
    };
    QStringList wrong;
    for (const Expected &e : expected) {
        const QList<const PXDeviceRecord *> records = recordsWith(last, e.address);
        if (records.size() != 1) {
            wrong.append(e.address + QStringLiteral(": %1 records").arg(records.size()));
            continue;
        }
        const PXDeviceRecord *r = records.first();
        if (r->classification() != e.classification || r->confidence() != e.confidence)
            wrong.append(e.address + QStringLiteral(": ") + PXDeviceClassifications::rawValue(r->classification())
                         + QStringLiteral(" %1 from ").arg(r->confidence()) + r->sourceTypes().join(QLatin1Char(',')));
    }
    if (last.cameras != 4 || last.possible != 0 || last.other != 6)
        wrong.append(QStringLiteral("counts %1/%2/%3").arg(last.cameras).arg(last.possible).arg(last.other));
    return wrong.join(QStringLiteral("; "));
}

// TCP connections of this network namespace (the scanner's) that are being opened or are open.
int openTcpConnections()
{
    int open = 0;
    for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        const QList<QByteArray> lines = readFile(table).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            // 01 established, 02 SYN sent
            if (fields.size() > 3 && (fields[3] == "01" || fields[3] == "02"))
                ++open;
        }
    }
    return open;
}

} // namespace

class tst_PXScannerLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void wholeScanFindsAndJudgesEveryHost();
    void staleScanIsIgnored();
    void stopLeavesIdle();
    void otherInterfacesLeaveTheScanComplete();

private:
    std::unique_ptr<PXScanLab> m_scanLab;
    PXTestLab *m_lab = nullptr;
    QString m_nginxDir;
    QString m_gstLog;
    std::optional<PXTestLab::Host> m_onceHost;
};

void tst_PXScannerLab::initTestCase()
{
    if (const QString why = PXScanLab::unavailableReason(); !why.isEmpty())
        PX_LAB_UNAVAILABLE(why);
    m_scanLab = std::make_unique<PXScanLab>();
    QVERIFY2(m_scanLab->setUp(), qPrintable(m_scanLab->errorString()));
    m_lab = &m_scanLab->lab();
    m_nginxDir = m_scanLab->nginxDir();
    m_gstLog = m_scanLab->gstreamerLog();
    m_onceHost = m_scanLab->spareHost();
}

void tst_PXScannerLab::cleanupTestCase()
{
    m_lab = nullptr;
    m_scanLab.reset();
}

void tst_PXScannerLab::wholeScanFindsAndJudgesEveryHost()
{
    PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXRealScanProbes>());
    ScanWatch watch(*scanner);
    const QUuid id = QUuid::createUuid();
    watch.clock.start();
    scanner->startScan(id);
    QVERIFY(QTest::qWaitFor([&] { return watch.finalOf(id).has_value(); }, 40000));
    const qint64 took = watch.timeOfFinal(id);
    const PXScannerPresentation last = *watch.finalOf(id);

    qint64 firstDevice = -1;
    for (qsizetype i = 0; i < watch.snapshots.size() && firstDevice < 0; ++i) {
        if (watch.snapshots[i].scanID == id && watch.snapshots[i].cameras + watch.snapshots[i].possible + watch.snapshots[i].other > 0)
            firstDevice = watch.times[i];
    }
    qInfo("first snapshot with a device after %lld ms; complete after %lld ms; %lld snapshots", firstDevice, took,
          qint64(watch.snapshots.size()));

    QCOMPARE(last.statusByType.value(PXScannerItemType::device), PXScanStatus::idle());
    QVERIFY(!last.scanIncomplete);
    // Never before the observation window is over. Past it, only the sweep and the service probes
    // (each under its own limit of a few seconds) may hold the scan, which a busy machine stretches.
    QVERIFY2(took >= 10000 && took <= 25000, qPrintable(QString::number(took)));

    QVERIFY2(labVerdictsWrong(last).isEmpty(), qPrintable(labVerdictsWrong(last)));

    // The DNS-SD camera is one record with both of its addresses; the maker's MAC names its vendor.
    const PXDeviceRecord *porch = recordsWith(last, QStringLiteral("10.77.0.12")).first();
    QVERIFY(porch->addrs().contains(QStringLiteral("fd77::12")));
    QVERIFY(porch->sourceTypes().contains(QStringLiteral("bonjour")));
    const PXDeviceRecord *vendor = recordsWith(last, QStringLiteral("10.77.0.17")).first();
    QVERIFY(vendor->vendor().value_or(QString()).contains(QStringLiteral("Hikvision")));
    const PXDeviceRecord *onvif = recordsWith(last, QStringLiteral("10.77.0.14")).first();
    QVERIFY(onvif->sourceTypes().contains(QStringLiteral("onvif")));

    // Each host's web endpoints and RTSP ports were asked exactly once.
    QCOMPARE(countLines(m_nginxDir + QStringLiteral("/access80.log"), "GET / "), 1);
    QCOMPARE(countLines(m_nginxDir + QStringLiteral("/access8080.log"), "GET / "), 1);
    QCOMPARE(countLines(m_gstLog, "received a request OPTIONS"), 1);
    QCOMPARE(countLines(m_gstLog, "received a request DESCRIBE"), 1);

    // The Bonjour services stay available to the detail screen after the scan.
    std::optional<PXDiscoveryServiceList> services;
    scanner->services(QStringLiteral("10.77.0.12"), this, [&](const PXDiscoveryServiceList &l) { services = l; });
    QVERIFY(QTest::qWaitFor([&] { return services.has_value(); }, 2000));
    QCOMPARE(services->size(), 1);
    QCOMPARE(services->first()->type(), QStringLiteral("_axis-video._tcp."));
}

void tst_PXScannerLab::staleScanIsIgnored()
{
    const QString log = m_lab->workDir() + QStringLiteral("/once.log");
    const qint64 once = m_lab->start(*m_onceHost,
                                     {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/scanner/rtsp_once.py"),
                                      m_onceHost->ipv4, QStringLiteral("554"), QStringLiteral("1.2"), log},
                                     m_lab->workDir() + QStringLiteral("/once.out"));
    QVERIFY(once);
    QVERIFY(QTest::qWaitFor([&] { return readFile(log).contains("READY"); }, 5000));
    QVERIFY(PXScanLab::flushNeighbours());

    PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXRealScanProbes>());
    ScanWatch watch(*scanner);
    const QUuid first = QUuid::createUuid();
    watch.clock.start();
    scanner->startScan(first);
    // The first scan's RTSP probe is talking to the camera, whose answer is still held back.
    QVERIFY(QTest::qWaitFor([&] { return readFile(log).contains("CONNECT 1"); }, 8000));
    const QUuid second = QUuid::createUuid();
    scanner->startScan(second);
    QVERIFY(QTest::qWaitFor([&] { return watch.finalOf(second).has_value(); }, 20000));
    const PXScannerPresentation last = *watch.finalOf(second);
    m_lab->stop(once);

    // The camera answered only the first scan, which had been replaced: nothing of it shows.
    QVERIFY(countLines(log, "CONNECT") >= 2);
    const QList<const PXDeviceRecord *> records = recordsWith(last, m_onceHost->ipv4);
    QCOMPARE(records.size(), 1);
    QVERIFY2(!records.first()->sourceTypes().contains(QStringLiteral("rtsp")),
             qPrintable(records.first()->sourceTypes().join(QLatin1Char(','))));
    QCOMPARE(records.first()->classification(), C::unknown);
    QVERIFY(!watch.finalOf(first).has_value());
    for (const PXScannerPresentation &p : std::as_const(watch.snapshots)) {
        if (p.scanID != first)
            continue;
        for (const PXScannerItemPtr &item : p.itemsByID)
            QVERIFY(!item->evidence().contains(PXDeviceEvidence{QStringLiteral("RTSP media"),
                                                                QStringLiteral("The session description contains a video stream"),
                                                                PXDeviceEvidence::Strength::strong})
                    || !item->addrs().contains(m_onceHost->ipv4));
    }
}

void tst_PXScannerLab::stopLeavesIdle()
{
    QVERIFY(PXScanLab::flushNeighbours());
    PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXRealScanProbes>());
    ScanWatch watch(*scanner);
    const QUuid id = QUuid::createUuid();
    watch.clock.start();
    scanner->startScan(id);
    QTest::qWait(2000);
    scanner->stopScan(true);
    QVERIFY(QTest::qWaitFor([&] { return watch.finalOf(id).has_value(); }, 3000));
    const PXScannerPresentation last = *watch.finalOf(id);
    QCOMPARE(last.statusByType.value(PXScannerItemType::device), PXScanStatus::idle());
    QVERIFY(last.scanIncomplete); // stopped early: not presented as complete
    QVERIFY(!recordsWith(last, QStringLiteral("10.77.0.10")).isEmpty());

    std::optional<PXScanner::State> state;
    scanner->inspect(this, [&](const PXScanner::State &s) { state = s; });
    QVERIFY(QTest::qWaitFor([&] { return state.has_value(); }, 2000));
    QVERIFY(!state->isScanActive);
    QCOMPARE(state->pendingServiceProbes, 0);
    QVERIFY(state->serviceProbeHosts.isEmpty());
    QVERIFY(state->browserTypes.isEmpty());

    // Nothing more goes out for the stopped scan. Seen from the scanner's side: a peer may log a
    // request sent just before the stop only later, when the machine is busy. The probes of the
    // stopped scan end their connections, and none is attempted afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(openTcpConnections(), 0, 10000);
    const qint64 before = tcpActiveOpens();
    QVERIFY(before >= 0);
    QTest::qWait(2500);
    QCOMPARE(tcpActiveOpens(), before);
    QCOMPARE(openTcpConnections(), 0);
    const qsizetype count = watch.snapshots.size();
    QTest::qWait(500);
    QCOMPARE(watch.snapshots.size(), count);
}

// A developer's machine: a container bridge with a /16, an empty bridge and two tunnels next to
// the lab link. The lab link, which carries the default route, is swept whole, so the scan is
// complete and every host keeps its verdict.
void tst_PXScannerLab::otherInterfacesLeaveTheScanComplete()
{
    PXExtraInterfaces extra;
    QVERIFY2(extra.create(), qPrintable(extra.errorString()));
    QVERIFY(PXScanLab::flushNeighbours());
    PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXRealScanProbes>());
    ScanWatch watch(*scanner);
    const QUuid id = QUuid::createUuid();
    watch.clock.start();
    scanner->startScan(id);
    QVERIFY(QTest::qWaitFor([&] { return watch.finalOf(id).has_value(); }, 30000));
    const PXScannerPresentation last = *watch.finalOf(id);
    QCOMPARE(last.statusByType.value(PXScannerItemType::device), PXScanStatus::idle());
    QVERIFY(!last.scanIncomplete);
    QVERIFY2(labVerdictsWrong(last).isEmpty(), qPrintable(labVerdictsWrong(last)));
}

QTEST_GUILESS_MAIN(tst_PXScannerLab)
#include "tst_PXScannerLab.moc"
