#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXRealScanProbes.h"
#include "Pexora/engine/PXScanner.h"

#include "PXTestLab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Whole scans with the real probes against a lab of real peers: an RTSP server with video
// (GStreamer), a camera-like web page (nginx), a camera announced over DNS-SD (python-zeroconf),
// a UPnP media server (minidlna), an ONVIF camera, plain hosts and one with a camera maker's MAC.
// The test runs under tests/probes/private-run, so the system bus and Avahi daemon that it starts
// serve it alone.
namespace {

using C = PXDeviceClassification;

const char avahiConfig[] = R"([server]
host-name=pxscanlab
use-ipv4=yes
use-ipv6=yes
allow-interfaces=pxself
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

const char dnssdSpec[] = R"([
 {"name": "Porch", "type": "_axis-video._tcp.local.", "port": 80, "server": "porch-cam.local.",
  "addresses": ["10.77.0.12", "fd77::12"], "txt": {"model": "PX Porch"}}
])";

const char cameraPage[] = "<html><head><title>IP Camera Login</title></head><body>Live view</body></html>\n";

struct Expected {
    QString address;
    C classification;
    int confidence;
};

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int countLines(const QString &path, const QByteArray &needle)
{
    int n = 0;
    for (const QByteArray &line : readFile(path).split('\n')) {
        if (line.contains(needle))
            ++n;
    }
    return n;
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
    // A copy: the lab's list of hosts moves as it grows.
    std::optional<PXTestLab::Host> host(const QString &name, const QString &octet, const QString &mac = QString())
    {
        const PXTestLab::Host *h = m_lab->addHost({name, QStringLiteral("10.77.0.%1/24").arg(octet),
                               mac.isEmpty() ? QStringLiteral("02:50:58:00:00:%1").arg(octet.toInt(), 2, 10, QLatin1Char('0')) : mac,
                               QStringLiteral("fd77::%1/64").arg(octet)});
        return h ? std::optional<PXTestLab::Host>(*h) : std::nullopt;
    }
    bool startBusAndAvahi();
    bool startNginx(const PXTestLab::Host &h);
    bool startMinidlna(const PXTestLab::Host &h);

    std::unique_ptr<PXTestLab> m_lab;
    QString m_nginxDir;
    QString m_gstLog;
    std::optional<PXTestLab::Host> m_onceHost;
    qint64 m_bus = 0;
    qint64 m_avahi = 0;
};

void tst_PXScannerLab::initTestCase()
{
    if (qgetenv("PX_PRIVATE_RUN") != "1")
        QSKIP("needs a /run of its own: run under tests/probes/private-run");
    QString why;
    if (!PXTestLab::isIsolatedNamespace(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")), "/run is not private");

    m_lab = std::make_unique<PXTestLab>();
    QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                          QStringLiteral("fd77::1/64")),
             qPrintable(m_lab->errorString()));
    const std::optional<PXTestLab::Host> gateway = host(QStringLiteral("gateway"), QStringLiteral("2"));
    const std::optional<PXTestLab::Host> rtsp = host(QStringLiteral("rtsp"), QStringLiteral("10"));
    const std::optional<PXTestLab::Host> web = host(QStringLiteral("web"), QStringLiteral("11"));
    const std::optional<PXTestLab::Host> dnssd = host(QStringLiteral("dnssd"), QStringLiteral("12"));
    const std::optional<PXTestLab::Host> upnp = host(QStringLiteral("upnp"), QStringLiteral("13"));
    const std::optional<PXTestLab::Host> onvif = host(QStringLiteral("onvif"), QStringLiteral("14"));
    QVERIFY(host(QStringLiteral("plain1"), QStringLiteral("15")));
    QVERIFY(host(QStringLiteral("plain2"), QStringLiteral("16")));
    QVERIFY(host(QStringLiteral("vendor"), QStringLiteral("17"), QStringLiteral("04:03:12:00:00:17")));
    m_onceHost = host(QStringLiteral("once"), QStringLiteral("18"));
    QVERIFY(gateway && rtsp && web && dnssd && upnp && onvif && m_onceHost);
    // The ONVIF prober waits for a default route; this one leads to a host that forwards nothing.
    QCOMPARE(m_lab->runInHost(*gateway, {QStringLiteral("sysctl"), QStringLiteral("-qw"), QStringLiteral("net.ipv4.ip_forward=0")}), 0);
    QVERIFY(m_lab->setDefaultRoute(gateway->ipv4));

    const QString dir = m_lab->workDir();
    m_gstLog = dir + QStringLiteral("/gst.log");
    QVERIFY(m_lab->start(*rtsp,
                         {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/rtsp_gst_server.py"),
                          QStringLiteral("554"), QStringLiteral("9001"), QStringLiteral("9002")},
                         m_gstLog, {QStringLiteral("GST_DEBUG=rtspclient:4"), QStringLiteral("GST_DEBUG_NO_COLOR=1")}));
    QVERIFY(startNginx(*web));
    QVERIFY(writeFile(dir + QStringLiteral("/dnssd.json"), dnssdSpec));
    QVERIFY(m_lab->start(*dnssd,
                         {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/dnssd_peer.py"),
                          QStringLiteral("advertise"), dir + QStringLiteral("/dnssd.json")},
                         dir + QStringLiteral("/dnssd.log")));
    QVERIFY(startMinidlna(*upnp));
    QVERIFY(m_lab->start(*onvif,
                         {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/onvif/onvif_responder.py"),
                          QStringLiteral("--ipv4"), onvif->ipv4, QStringLiteral("--http-port"), QStringLiteral("2020"),
                          QStringLiteral("--log"), dir + QStringLiteral("/onvif.log")},
                         dir + QStringLiteral("/onvif.out")));
    QVERIFY(startBusAndAvahi());
    QVERIFY(m_lab->waitForTcp(rtsp->ipv4, 554, 15000));
    QVERIFY(m_lab->waitForTcp(onvif->ipv4, 2020));
    QVERIFY(m_lab->waitForTcp(upnp->ipv4, 8200));
    // Peers settle: the zeroconf announcement, minidlna's SSDP socket.
    QTest::qWait(1500);
    // Each scan starts with a cold neighbour table.
    QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")}), 0);
}

void tst_PXScannerLab::cleanupTestCase()
{
    if (!m_lab)
        return;
    if (m_avahi)
        m_lab->stop(m_avahi);
    if (m_bus)
        m_lab->stop(m_bus);
}

bool tst_PXScannerLab::startBusAndAvahi()
{
    m_bus = m_lab->startHere({QStringLiteral("dbus-daemon"), QStringLiteral("--system"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile")},
                             m_lab->workDir() + QStringLiteral("/dbus.log"));
    if (!m_bus || !QTest::qWaitFor([] { return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")); }, 5000))
        return false;
    const QString config = m_lab->workDir() + QStringLiteral("/avahi-daemon.conf");
    if (!writeFile(config, avahiConfig))
        return false;
    const QString log = m_lab->workDir() + QStringLiteral("/avahi.log");
    m_avahi = m_lab->startHere({QStringLiteral("avahi-daemon"), QStringLiteral("--no-chroot"), QStringLiteral("--no-drop-root"),
                                QStringLiteral("--no-rlimits"), QStringLiteral("-f"), config},
                               log);
    return m_avahi
        && QTest::qWaitFor([&] { return readFile(log).contains("Server startup complete"); }, 10000);
}

bool tst_PXScannerLab::startNginx(const PXTestLab::Host &h)
{
    m_nginxDir = m_lab->workDir() + QStringLiteral("/nginx");
    QDir().mkpath(m_nginxDir + QStringLiteral("/tmp"));
    QDir().mkpath(m_nginxDir + QStringLiteral("/www"));
    if (!writeFile(m_nginxDir + QStringLiteral("/www/index.html"), cameraPage))
        return false;
    const QString conf = QStringLiteral(
                             "user root;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                             "events { worker_connections 64; }\n"
                             "http {\n"
                             "  client_body_temp_path %1/tmp/body;\n  proxy_temp_path %1/tmp/proxy;\n"
                             "  fastcgi_temp_path %1/tmp/fastcgi;\n  uwsgi_temp_path %1/tmp/uwsgi;\n"
                             "  scgi_temp_path %1/tmp/scgi;\n  default_type text/html;\n"
                             "  server { listen %2:80; root %1/www; access_log %1/access80.log; }\n"
                             "  server { listen %2:8080; root %1/www; access_log %1/access8080.log; }\n"
                             "}\n")
                             .arg(m_nginxDir, h.ipv4);
    if (!writeFile(m_nginxDir + QStringLiteral("/nginx.conf"), conf.toUtf8()))
        return false;
    return m_lab->start(h,
                        {QStringLiteral("nginx"), QStringLiteral("-p"), m_nginxDir, QStringLiteral("-e"),
                         m_nginxDir + QStringLiteral("/error.log"), QStringLiteral("-c"),
                         m_nginxDir + QStringLiteral("/nginx.conf"), QStringLiteral("-g"), QStringLiteral("daemon off;")},
                        m_nginxDir + QStringLiteral("/stdout.log"))
        && m_lab->waitForTcp(h.ipv4, 80);
}

bool tst_PXScannerLab::startMinidlna(const PXTestLab::Host &h)
{
    const QString dir = m_lab->workDir() + QStringLiteral("/minidlna");
    QDir().mkpath(dir + QStringLiteral("/media"));
    QDir().mkpath(dir + QStringLiteral("/db"));
    const QString conf = QStringLiteral("media_dir=%1/media\ndb_dir=%1/db\nlog_dir=%1\nport=8200\n"
                                        "network_interface=eth0\nfriendly_name=Lab Media\ninotify=no\n")
                             .arg(dir);
    if (!writeFile(dir + QStringLiteral("/minidlna.conf"), conf.toUtf8()))
        return false;
    return m_lab->start(h,
                        {QStringLiteral("minidlnad"), QStringLiteral("-f"), dir + QStringLiteral("/minidlna.conf"),
                         QStringLiteral("-P"), dir + QStringLiteral("/minidlna.pid"), QStringLiteral("-S")},
                        dir + QStringLiteral("/stdout.log"))
        != 0;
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
    QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")}), 0);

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
    QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")}), 0);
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
