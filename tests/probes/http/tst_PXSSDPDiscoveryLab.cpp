// SSDP discovery against real devices: minidlna (a UPnP media server from Debian) and a responder
// of our own that answers with a camera, odd answers and malformed datagrams.

#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXSSDPDiscovery.h"
#include "PXHttpLabSupport.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>

namespace {

const QString dlnaHost = QStringLiteral("10.77.0.20");
const QString camHost = QStringLiteral("10.77.0.21");
const QString camHost6 = QStringLiteral("fd77::21");
// On another subnet, reached through routes added in initTestCase. cleanupTestCase requires that
// its port 80 never sees a connection.
const QString outsider = QStringLiteral("10.88.0.5");

// Collects what a discovery emits, from its own thread.
struct Recorder {
    // Guards the fields below, since the handlers run on the discovery's thread while the test
    // reads from its own.
    QMutex mutex;
    // One entry per devicesChanged signal, each the full device list at that moment.
    QList<QList<PXSSDPDevice>> lists;
    // The name of the emitting thread for each entry in lists, in the same order.
    QStringList threads;
    int finished = 0;

    void attach(PXSSDPDiscovery *discovery)
    {
        // Direct connections run the handlers on the emitting thread, which is what lets threads
        // record that thread's name.
        QObject::connect(
            discovery, &PXSSDPDiscovery::devicesChanged, discovery,
            [this](const QList<PXSSDPDevice> &devices) {
                QMutexLocker lock(&mutex);
                lists.append(devices);
                threads.append(QThread::currentThread()->objectName());
            },
            Qt::DirectConnection);
        QObject::connect(
            discovery, &PXSSDPDiscovery::finished, discovery,
            [this] {
                QMutexLocker lock(&mutex);
                ++finished;
            },
            Qt::DirectConnection);
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return int(lists.size());
    }
    QList<PXSSDPDevice> first()
    {
        QMutexLocker lock(&mutex);
        // Each accessor takes the lock and copies; first and last give an empty list before any
        // signal has arrived.
        return lists.isEmpty() ? QList<PXSSDPDevice>{} : lists.first();
    }
    QStringList threadNames()
    {
        QMutexLocker lock(&mutex);
        return threads;
    }
    QList<PXSSDPDevice> last()
    {
        QMutexLocker lock(&mutex);
        return lists.isEmpty() ? QList<PXSSDPDevice>{} : lists.last();
    }
    int finishedCount()
    {
        QMutexLocker lock(&mutex);
        return finished;
    }
};

// Linear search that returns the first device with the given id, or nullopt.
std::optional<PXSSDPDevice> byId(const QList<PXSSDPDevice> &devices, const QString &id)
{
    for (const PXSSDPDevice &d : devices)
        if (d.id == id)
            return d;
    return std::nullopt;
}

// Counts the lines that contain text; a file that cannot be opened counts as 0.
int linesContaining(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (QString::fromUtf8(line).contains(text))
            ++n;
    return n;
}

} // namespace

class tst_PXSSDPDiscoveryLab : public QObject
{
    Q_OBJECT

private:
    PXTestLab m_lab;
    // Path of the log kept by the counting listener on the outsider's port 80.
    QString m_outsiderLog;
    // A loopback server whose port is passed to the responder. Every connection is counted and
    // dropped, and cleanupTestCase requires none.
    QTcpServer m_loopback;
    int m_loopbackConnections = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                             QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab.errorString()));
        QVERIFY(m_loopback.listen(QHostAddress::LocalHost));
        connect(&m_loopback, &QTcpServer::newConnection, this, [this] {
            ++m_loopbackConnections;
            delete m_loopback.nextPendingConnection();
        });
        const QString dir = m_lab.workDir();

        PXTestLab::Host dlnaH, camH, outH;
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("dlna"), dlnaHost + QStringLiteral("/24"), QString(), QString()}, &dlnaH));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("cam"), camHost + QStringLiteral("/24"), QString(),
                                           camHost6 + QStringLiteral("/64")}, &camH));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("outsider"), outsider + QStringLiteral("/24"), QString(), QString()}, &outH));

        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("10.88.0.0/24"), QStringLiteral("dev"), m_lab.selfInterface()}),
                 0);
        QCOMPARE(m_lab.runInHost(outH, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                        QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), QStringLiteral("eth0")}),
                 0);
        m_outsiderLog = PXHttpLab::startCountingListener(m_lab, outH, {80});
        // An empty path means the listener could not be started.
        QVERIFY(!m_outsiderLog.isEmpty());

        // minidlna with its own configuration, database and log under the lab's directory.
        for (const char *sub : {"media", "dlna-db", "dlna-log"})
            QVERIFY(QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub)));
        // minidlna's media, database and log directories all sit under the lab's work directory;
        // the configuration binds it to eth0 on port 8200.
        const QString conf = PXHttpLab::writeFile(
            dir + QStringLiteral("/minidlna.conf"),
            QStringLiteral("media_dir=%1/media\ndb_dir=%1/dlna-db\nlog_dir=%1/dlna-log\nfriendly_name=Lab Media Server\n"
                           "port=8200\nnetwork_interface=eth0\ninotify=no\nnotify_interval=900\n")
                .arg(dir)
                .toUtf8());
        QVERIFY(!conf.isEmpty());
        QVERIFY(m_lab.start(dlnaH,
                            {QStringLiteral("/usr/sbin/minidlnad"), QStringLiteral("-d"), QStringLiteral("-f"), conf,
                             QStringLiteral("-P"), dir + QStringLiteral("/minidlna.pid")},
                            dir + QStringLiteral("/minidlna.out")));
        // minidlna is taken as ready once its port 8200 accepts TCP, waiting up to 15 s.
        QVERIFY(m_lab.waitForTcp(dlnaHost, 8200, 15000));

        // The responder gets the work directory, both camera addresses and the loopback server's
        // port.
        QVERIFY(m_lab.start(camH,
                            {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/http/ssdp_responder.py"), dir,
                             camHost, camHost6, QString::number(m_loopback.serverPort())},
                            dir + QStringLiteral("/responder.out")));
        // The responder writes a ready file into the work directory; the camera's HTTP port 8080
        // is then awaited too.
        QVERIFY(PXHttpLab::waitForFile(dir + QStringLiteral("/ssdp-responder.ready")));
        QVERIFY(m_lab.waitForTcp(camHost, 8080));
    }

    void cleanupTestCase()
    {
        // Run after every test, so these counts cover the whole run.
        QCOMPARE(m_loopbackConnections, 0);
        QCOMPARE(PXHttpLab::countedConnections(m_outsiderLog), 0);
    }

    void discoversDevices()
    {
        PXSSDPDiscovery::Pointer discovery = PXSSDPDiscovery::create();
        Recorder recorder;
        recorder.attach(discovery.get());
        discovery->start();

        // The camera's description arrives after its first answer; later answers to the second
        // and third request must not wipe it.
        const QString cameraId = QStringLiteral("uuid:lab-cam-1::urn:schemas-upnp-org:device:DigitalSecurityCamera:1");
        // Waits until the latest list holds the camera with its friendly name, which only arrives
        // after the description fetch.
        QTRY_VERIFY_WITH_TIMEOUT(byId(recorder.last(), cameraId) && byId(recorder.last(), cameraId)->friendlyName, 5000);
        QTest::qWait(1800); // past the third request and its answers
        const QList<PXSSDPDevice> devices = recorder.last();

        QVERIFY(recorder.count() >= 2);
        // The first signal carries an empty list, sent before any answer is in.
        QCOMPARE(recorder.first(), QList<PXSSDPDevice>{});
        for (const QString &thread : recorder.threadNames())
            QCOMPARE(thread, QStringLiteral("PXSSDPDiscovery.queue"));
        // Each delivered list is sorted by id.
        QVERIFY(std::is_sorted(devices.begin(), devices.end(),
                               [](const PXSSDPDevice &a, const PXSSDPDevice &b) { return a.id < b.id; }));

        const std::optional<PXSSDPDevice> camera = byId(devices, cameraId);
        QVERIFY(camera);
        QCOMPARE(camera->address, camHost);
        QCOMPARE(camera->location, std::optional<QUrl>(QUrl(QStringLiteral("http://%1:8080/desc.xml").arg(camHost))));
        // The description's "&amp;" reaches the name already decoded.
        QCOMPARE(camera->friendlyName, std::optional<QString>(QStringLiteral("Lab & Cam A")));
        QCOMPARE(camera->manufacturer, std::optional<QString>(QStringLiteral("LabVision")));
        QCOMPARE(camera->modelName, std::optional<QString>(QStringLiteral("IPC Network Camera")));
        QCOMPARE(camera->server, std::optional<QString>(QStringLiteral("Linux/6 UPnP/1.0 LabCam/1")));
        QVERIFY(camera->isCamera());
        // Three answers, one fetch.
        QVERIFY(linesContaining(m_lab.workDir() + QStringLiteral("/ssdp-searches.log"), QStringLiteral("v4")) >= 3);
        QCOMPARE(linesContaining(m_lab.workDir() + QStringLiteral("/ssdp-descriptions.log"),
                                 QStringLiteral("/desc.xml ::ffff:10.77.0.1")),
                 1);

        // Over IPv6 as well, its description fetched from a bracketed literal URL.
        const std::optional<PXSSDPDevice> camera6 = byId(devices, QStringLiteral("uuid:lab-cam-v6"));
        QVERIFY(camera6);
        // The reply may come from the link-local or from the unique local address.
        QVERIFY(camera6->address.startsWith(QLatin1String("fe80:")) || camera6->address == camHost6);
        QCOMPARE(camera6->friendlyName, std::optional<QString>(QStringLiteral("Lab & Cam A")));

        // minidlna: several services of one device, its description read.
        int dlnaRecords = 0;
        for (const PXSSDPDevice &d : devices) {
            if (d.address != dlnaHost)
                continue;
            ++dlnaRecords;
            QVERIFY(d.location);
            QCOMPARE(d.location->host(), dlnaHost);
            QCOMPARE(d.friendlyName, std::optional<QString>(QStringLiteral("Lab Media Server")));
            QVERIFY(d.deviceType && d.deviceType->contains(QLatin1String("MediaServer")));
            QVERIFY(d.manufacturer);
            QVERIFY(!d.isCamera());
        }
        QVERIFY(dlnaRecords >= 3);

        // This device is found under an id equal to its description URL.
        const std::optional<PXSSDPDevice> plain = byId(devices, QStringLiteral("http://%1:8080/plain.xml").arg(camHost));
        QVERIFY(plain);
        QCOMPARE(plain->friendlyName, std::optional<QString>(QStringLiteral("Plain Box")));

        // Locations that are not local: absent (address) or present but never fetched (name).
        for (const char *id : {"uuid:outside", "uuid:loop"}) {
            const std::optional<PXSSDPDevice> d = byId(devices, QString::fromLatin1(id));
            QVERIFY2(d, id);
            QVERIFY(!d->location);
            QVERIFY(!d->friendlyName);
        }
        // A document type line without entities is read like any description.
        const std::optional<PXSSDPDevice> doctype = byId(devices, QStringLiteral("uuid:doctype"));
        QVERIFY(doctype);
        QCOMPARE(doctype->friendlyName, std::optional<QString>(QStringLiteral("Doctype Cam")));
        QVERIFY(doctype->isCamera());
        // The checks below rely on the private hosts file set up in main, which maps evilcam to
        // the outsider; without it they are reported unavailable.
        if (!PXHttpLab::hasPrivateHostsFile())
            PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file"));
        const std::optional<PXSSDPDevice> evilName = byId(devices, QStringLiteral("uuid:evilname"));
        // Its location is kept, but no description is read from it, and cleanupTestCase checks
        // that the outsider's port 80 saw no connection.
        QVERIFY(evilName && evilName->location);
        QVERIFY(!evilName->friendlyName);

        const std::optional<PXSSDPDevice> entity = byId(devices, QStringLiteral("uuid:entity"));
        QVERIFY(entity);
        QVERIFY(!entity->friendlyName);

        const std::optional<PXSSDPDevice> many = byId(devices, QStringLiteral("uuid:many"));
        QVERIFY(many);
        // Header fields are capped at maxHeaders per device.
        QCOMPARE(many->headers.size(), PXSSDPDiscovery::maxHeaders);
        QVERIFY(byId(devices, QStringLiteral("uuid:lower")));
        QVERIFY(byId(devices, QStringLiteral("uuid:oversized")));
        // The id contains a NUL, so its length (10 bytes) is given explicitly.
        QVERIFY(byId(devices, QString::fromUtf8("uuid:nul\0x", 10)));
        // No device id may begin with any of these prefixes.
        for (const char *dropped : {"uuid:latin", "uuid:http10", "uuid:notify"}) {
            for (const PXSSDPDevice &d : devices)
                QVERIFY2(!d.id.startsWith(QLatin1String(dropped)), dropped);
        }

        // After stop the stream ends and nothing more is delivered.
        discovery->stop();
        // After stop, finished fires exactly once. A later start delivers nothing more within 1.5
        // s.
        QTRY_COMPARE(recorder.finishedCount(), 1);
        const int delivered = recorder.count();
        discovery->start();
        QTest::qWait(1500);
        QCOMPARE(recorder.count(), delivered);
        discovery.reset();
    }

    void emptyWithoutMulticastInterfaces()
    {
        // An empty interface list, so there is nothing to search on.
        PXLocalNetwork::setInterfaceSource([] { return std::optional<QList<PXLocalNetwork::RawInterface>>(QList<PXLocalNetwork::RawInterface>{}); });
        PXSSDPDiscovery::Pointer discovery = PXSSDPDiscovery::create();
        Recorder recorder;
        recorder.attach(discovery.get());
        discovery->start();
        // Exactly one signal, carrying an empty list, with no more during the wait.
        QTRY_COMPARE(recorder.count(), 1);
        QTest::qWait(1500);
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.last(), QList<PXSSDPDevice>{});
        discovery.reset();
        // Passing an empty function undoes the override, so it does not leak into later tests.
        PXLocalNetwork::setInterfaceSource({});
    }

    void releasedWhileFetching()
    {
        // Released right after the first answers: the thread ends and its fetches with it.
        PXSSDPDiscovery::Pointer discovery = PXSSDPDiscovery::create();
        Recorder recorder;
        recorder.attach(discovery.get());
        discovery->start();
        QTRY_VERIFY(recorder.count() >= 2);
        discovery.reset();
        QTest::qWait(100);
    }
};

int main(int argc, char **argv)
{
    QString why;
    // Installed before QCoreApplication is built. A failure only warns; the evilcam checks in
    // discoversDevices then report the lab as unavailable.
    if (!PXHttpLab::usePrivateHostsFile({{QStringLiteral("evilcam"), outsider}}, &why))
        qWarning("no private hosts file: %s", qPrintable(why));
    QCoreApplication app(argc, argv);
    tst_PXSSDPDiscoveryLab test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PXSSDPDiscoveryLab.moc"
