#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXRealScanProbes.h"
#include "Pexora/engine/PXScanner.h"

#include "PXScanLab.h"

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
        QSKIP(qPrintable(why));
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
    QVERIFY(QTest::qWaitFor([&] { return watch.finalOf(id).has_value(); }, 20000));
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
    QVERIFY2(took >= 10000 && took <= 11000, qPrintable(QString::number(took)));

    const QList<Expected> expected = {
        {QStringLiteral("10.77.0.2"), C::unknown, 0},          {QStringLiteral("10.77.0.10"), C::confirmedCamera, 95},
        {QStringLiteral("10.77.0.11"), C::likelyCamera, 80},   {QStringLiteral("10.77.0.12"), C::likelyCamera, 80},
        {QStringLiteral("10.77.0.13"), C::other, 0},           {QStringLiteral("10.77.0.14"), C::confirmedCamera, 95},
        {QStringLiteral("10.77.0.15"), C::unknown, 0},         {QStringLiteral("10.77.0.16"), C::unknown, 0},
        {QStringLiteral("10.77.0.17"), C::unknown, 0},         {QStringLiteral("10.77.0.18"), C::unknown, 0},
    };
    for (const Expected &e : expected) {
        const QList<const PXDeviceRecord *> records = recordsWith(last, e.address);
        QVERIFY2(records.size() == 1, qPrintable(e.address + QStringLiteral(": %1 records").arg(records.size())));
        const PXDeviceRecord *r = records.first();
        QVERIFY2(r->classification() == e.classification && r->confidence() == e.confidence,
                 qPrintable(e.address + QStringLiteral(": ") + PXDeviceClassifications::rawValue(r->classification())
                            + QStringLiteral(" %1 from ").arg(r->confidence()) + r->sourceTypes().join(QLatin1Char(','))));
    }
    QCOMPARE(last.cameras, 4);
    QCOMPARE(last.possible, 0);
    QCOMPARE(last.other, 6);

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

    // Nothing more goes out for the stopped scan.
    auto requests = [&] {
        return countLines(m_gstLog, "received a request") + countLines(m_nginxDir + QStringLiteral("/access80.log"), "GET")
            + countLines(m_nginxDir + QStringLiteral("/access8080.log"), "GET");
    };
    const int before = requests();
    QTest::qWait(2500);
    QCOMPARE(requests(), before);
    const qsizetype count = watch.snapshots.size();
    QTest::qWait(500);
    QCOMPARE(watch.snapshots.size(), count);
}

QTEST_GUILESS_MAIN(tst_PXScannerLab)
#include "tst_PXScannerLab.moc"
