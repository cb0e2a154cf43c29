#include "Pexora/app/PXNetwork1PermissionItem.h"
#include "Pexora/app/PXNetwork2PermissionItem.h"
#include "Pexora/app/PXPermissionPublication.h"

#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using Status = PXPermission::PXPermissionStatus;

// The local-network probes against a real Avahi daemon, watched by a multicast DNS browser on
// another lab host. The test runs under tests/probes/private-run: the system bus and the Avahi
// daemon it starts serve this test alone, on the lab's interface alone.
namespace {

QList<QJsonObject> events(const QString &log)
{
    QList<QJsonObject> list;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            list.append(doc.object());
    }
    return list;
}

std::optional<QJsonObject> findEvent(const QString &log, const QString &event, const QString &name)
{
    for (const QJsonObject &o : events(log)) {
        if (o.value(QStringLiteral("event")).toString() == event && o.value(QStringLiteral("name")).toString() == name)
            return o;
    }
    return std::nullopt;
}

// An SRV record of `name` with `port` (and, when given, a TXT record with exactly `texts`) arrived.
bool recordsSeen(const QString &log, const QString &name, int port, const std::optional<QStringList> &texts = {})
{
    bool srv = false;
    bool txt = !texts;
    for (const QJsonObject &o : events(log)) {
        if (o.value(QStringLiteral("name")).toString() != name || o.value(QStringLiteral("ttl")).toInt() == 0)
            continue;
        const QString event = o.value(QStringLiteral("event")).toString();
        if (event == QLatin1String("srv") && o.value(QStringLiteral("port")).toInt() == port)
            srv = true;
        if (event == QLatin1String("txt") && texts
            && o.value(QStringLiteral("txt")).toVariant().toStringList() == *texts)
            txt = true;
    }
    return srv && txt;
}

QString fullName(const QString &instance)
{
    return instance + QStringLiteral("._preflight_check._tcp.local.");
}

} // namespace

class tst_PXLocalNetworkPermissionLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qgetenv("PX_PRIVATE_RUN") != "1")
            PX_LAB_UNAVAILABLE(QStringLiteral("needs a /run of its own: run under tests/probes/private-run"));
        QString why;
        if (!PXTestLab::isIsolatedNamespace(&why))
            PX_LAB_UNAVAILABLE(why);
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")), "/run is not private");

        m_lab = std::make_unique<PXTestLab>();
        QVERIFY2(m_lab->setUp(QStringLiteral("10.78.0.1/24"), QStringLiteral("02:50:59:00:00:01")),
                 qPrintable(m_lab->errorString()));
        // Copies: the lab's list of hosts may move as it grows.
        const PXTestLab::Host *watcher = m_lab->addHost({QStringLiteral("watcher"), QStringLiteral("10.78.0.20/24"),
                                                         QStringLiteral("02:50:59:00:00:20"), QString()});
        QVERIFY2(watcher, qPrintable(m_lab->errorString()));
        m_watcher = *watcher;
        const PXTestLab::Host *squatter = m_lab->addHost({QStringLiteral("squatter"), QStringLiteral("10.78.0.10/24"),
                                                          QStringLiteral("02:50:59:00:00:10"), QString()});
        QVERIFY2(squatter, qPrintable(m_lab->errorString()));
        m_squatter = *squatter;
    }

    void cleanupTestCase()
    {
        if (!m_lab)
            return;
        if (m_avahi)
            m_lab->stop(m_avahi);
        if (m_bus)
            m_lab->stop(m_bus);
        m_lab.reset();
    }

    // Without a responder nothing can be published. The local-network check is then decided by
    // the preflight listener, reached at the lab address: allowed, with a note that DNS-SD names
    // need the daemon. The listening probe, which must advertise its listener, is denied. Each
    // request ends once.
    void withoutAResponderTheListenerDecides()
    {
        PXNetwork1PermissionItem first;
        PXNetwork2PermissionItem second;
        int completions = 0;
        first.request([&completions] { ++completions; });
        second.request([&completions] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, 5000);
        QCOMPARE(first.status(), Status::authorized);
        QCOMPARE(first.note(), PXNetwork1PermissionItem::noResponderNote);
        QCOMPARE(second.status(), Status::denied);
        QVERIFY(!first.server()); // the listeners did not outlive the answers
        QVERIFY(!second.server());
        QTest::qWait(1200);
        QCOMPARE(completions, 2);
    }

    // A system bus that takes a connection and never answers: the registration's thread hangs in
    // it, and withdrawing the publication must not wait for that thread.
    void withdrawingNeverWaitsForTheBus()
    {
        const QString socket = QStringLiteral("/run/dbus/system_bus_socket");
        const QString log = m_lab->workDir() + QStringLiteral("/silent-bus.log");
        const QString silentBus = QStringLiteral(
            "import socket, sys\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.bind(sys.argv[1]); s.listen(16); print('READY', flush=True)\n"
            "held = []\n"
            "while True:\n"
            "    c, _ = s.accept(); held.append(c); print('CONNECT', flush=True)\n");
        const qint64 bus = m_lab->startHere({PXTestLab::python(), QStringLiteral("-c"), silentBus, socket}, log);
        QVERIFY(bus);
        const auto logged = [&log](const char *word) {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(word);
        };
        QTRY_VERIFY_WITH_TIMEOUT(logged("READY"), 10000);

        auto item = std::make_unique<PXNetwork1PermissionItem>();
        std::unique_ptr<PXPermissionPublication> publication =
            PXPermissionPublication::makeSystem(PXNetwork1PermissionItem::service());
        item->request({});
        publication->publish();
        QTRY_VERIFY_WITH_TIMEOUT(logged("CONNECT"), 10000);
        QTest::qWait(300); // both registrations are inside their calls to the bus

        QElapsedTimer clock;
        clock.start();
        publication->stop();
        publication.reset();
        item.reset();
        const qint64 took = clock.elapsed();
        qInfo("withdrawn in %lld ms", took);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));

        // The bus goes away: the registrations' threads end on their own.
        m_lab->stop(bus);
        QFile::remove(socket);
    }

    // The preflight service goes out on the network, is seen by another host, and is withdrawn
    // once the answer is known.
    void publicationSeenFromAnotherHost()
    {
        QVERIFY(startAvahi());
        const QString log = startWatcher(QStringLiteral("first"));

        PXNetwork1PermissionItem item;
        int completions = 0;
        std::optional<Status> answered;
        QElapsedTimer clock;
        clock.start();
        item.request([&] {
            ++completions;
            answered = item.status();
        });
        QTRY_COMPARE_WITH_TIMEOUT(item.status(), Status::authorized, 15000);
        const qint64 established = clock.elapsed();
        qInfo("publication established after %lld ms", established);
        QCOMPARE(completions, 1);
        // The request waits for the real daemon's answer instead of timing out before it.
        QCOMPARE(answered, std::optional<Status>(Status::authorized));
        QVERIFY(!item.manager());

        QVERIFY2(QTest::qWaitFor([&] { return recordsSeen(log, fullName(QStringLiteral("LocalNetworkPrivacy")), 12345); },
                                 10000),
                 "the watcher never saw the publication");
        QVERIFY2(QTest::qWaitFor([&] { return findEvent(log, QStringLiteral("removed"), fullName(QStringLiteral("LocalNetworkPrivacy"))).has_value(); }, 10000),
                 "the publication was not withdrawn");
        QTest::qWait(1200);
        QCOMPARE(completions, 1);
    }

    // Another host holding the name is no refusal: the service goes out under another name.
    void nameCollisionIsNoDenial()
    {
        QVERIFY(startAvahi());
        const qint64 squatter = m_lab->start(m_squatter, {PXTestLab::python(), peerScript(), QStringLiteral("hold"),
                                                          QStringLiteral("LocalNetworkPrivacy"),
                                                          QStringLiteral("_preflight_check._tcp.local."),
                                                          QStringLiteral("9"), m_squatter.ipv4},
                                             m_lab->workDir() + QStringLiteral("/squatter.log"));
        QVERIFY(squatter);
        const QString log = startWatcher(QStringLiteral("collision"));
        if (!QTest::qWaitFor([&] { return findEvent(log, QStringLiteral("added"), fullName(QStringLiteral("LocalNetworkPrivacy"))).has_value(); }, 10000)) {
            for (const QString &name : {QStringLiteral("/squatter.log"), QStringLiteral("/watch-collision.log")}) {
                QFile f(m_lab->workDir() + name);
                if (f.open(QIODevice::ReadOnly))
                    qWarning("%s: %s", qPrintable(name), f.readAll().constData());
            }
            QFAIL("the squatter's service never showed");
        }

        PXNetwork1PermissionItem item;
        int completions = 0;
        item.request([&completions] { ++completions; });
        QTRY_COMPARE_WITH_TIMEOUT(item.status(), Status::authorized, 20000);
        QCOMPARE(completions, 1);
        QVERIFY2(QTest::qWaitFor([&] { return recordsSeen(log, fullName(QStringLiteral("LocalNetworkPrivacy #2")), 12345); }, 10000),
                 "the renamed service was not seen");
        m_lab->stop(squatter);
    }

    // The listening probe: a real listener, advertised with its own port and the text "Pexora",
    // closed once the answer is known.
    void listenerAdvertisedAndClosed()
    {
        QVERIFY(startAvahi());
        const QString log = startWatcher(QStringLiteral("listener"));

        PXNetwork2PermissionItem item;
        int completions = 0;
        item.request([&completions] { ++completions; });
        QTRY_VERIFY(item.server() && item.server()->listenPort());
        const int port = *item.server()->listenPort();
        QTRY_COMPARE_WITH_TIMEOUT(item.status(), Status::authorized, 15000);
        QCOMPARE(completions, 1);
        QVERIFY(!item.server());

        // Seen with the listener's port and the text "Pexora".
        const auto advertised = [&] {
            return recordsSeen(log, fullName(QStringLiteral("LocalNetworkPrivacy")), port, QStringList{QStringLiteral("Pexora")});
        };
        if (!QTest::qWaitFor(advertised, 10000)) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                qWarning("watcher: %s", f.readAll().constData());
            QFAIL("the watcher never saw the registration");
        }
        QTcpSocket socket;
        bool refused = false;
        connect(&socket, &QTcpSocket::errorOccurred, this, [&refused] { refused = true; });
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        QTRY_VERIFY(refused);
    }

private:
    static QString peerScript() { return QStringLiteral(PX_SOURCE_DIR "/tests/permissions/preflight_peer.py"); }

    QString startWatcher(const QString &tag)
    {
        const QString log = m_lab->workDir() + QStringLiteral("/watch-%1.log").arg(tag);
        const qint64 pid = m_lab->start(m_watcher, {PXTestLab::python(), peerScript(), QStringLiteral("watch"),
                                                     QStringLiteral("_preflight_check._tcp.local.")},
                                        log);
        if (!pid || !QTest::qWaitFor([&] { return !events(log).isEmpty(); }, 20000)) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                qWarning("watcher did not start: %s", f.readAll().constData());
            return {};
        }
        m_watchers.append(pid);
        return log;
    }

    bool startAvahi()
    {
        if (m_avahi)
            return true;
        if (!m_bus)
            m_bus = m_lab->startSystemBus();
        m_avahi = m_bus ? m_lab->startAvahi(QStringLiteral("pxperm"), false) : 0;
        return m_avahi != 0;
    }

    std::unique_ptr<PXTestLab> m_lab;
    PXTestLab::Host m_watcher;
    PXTestLab::Host m_squatter;
    QList<qint64> m_watchers;
    qint64 m_bus = 0;
    qint64 m_avahi = 0;
};

QTEST_GUILESS_MAIN(tst_PXLocalNetworkPermissionLab)
#include "tst_PXLocalNetworkPermissionLab.moc"
