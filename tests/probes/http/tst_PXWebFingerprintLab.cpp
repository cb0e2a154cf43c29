// The web fingerprint of real web servers: nginx with a camera-like page, an ordinary HTTPS page
// with a self-signed certificate, a redirect and a router page, over IPv4 and IPv6; hosts that
// are not local are never contacted.

#include "Pexora/probes/PXWebFingerprint.h"
#include "PXHttpLabSupport.h"
#include "PXTestLab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {

const QString webHost = QStringLiteral("10.77.0.30");
const QString webHost6 = QStringLiteral("fd77::30");
const QString quietHost = QStringLiteral("10.77.0.31");
const QString outsider = QStringLiteral("10.88.0.5");

// Five endpoints: HTTP on 80, 8000 and 8080, HTTPS on 443 and 8443; nginx listens on all but 8443.
const QList<PXWebFingerprint::Endpoint> scanEndpoints{
    {QStringLiteral("http"), 80}, {QStringLiteral("https"), 443}, {QStringLiteral("http"), 8000},
    {QStringLiteral("http"), 8080}, {QStringLiteral("https"), 8443},
};

struct Outcome {
    // Stays false when the 10 s timer, not the callback, ended the wait.
    bool completed = false;
    QList<PXWebFingerprintResult> results;
    qint64 elapsedMs = 0;
};

Outcome fingerprint(const QString &host, const QList<PXWebFingerprint::Endpoint> &endpoints)
{
    Outcome outcome;
    QEventLoop loop;
    // The context object lives only for the duration of this call.
    QObject context;
    QElapsedTimer timer;
    timer.start();
    PXWebFingerprint::fingerprint(host, endpoints, &context, [&](QList<PXWebFingerprintResult> results) {
        outcome.completed = true;
        outcome.results = std::move(results);
        loop.quit();
    });
    // A 10 s ceiling keeps a hung fingerprint from blocking the test forever; the loop then ends
    // with completed false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The callback may already have run; quit before exec has no effect, so calling exec then
    // would wait the full 10 s.
    if (!outcome.completed)
        loop.exec();
    outcome.elapsedMs = timer.elapsed();
    return outcome;
}

} // namespace

class tst_PXWebFingerprintLab : public QObject
{
    Q_OBJECT

private:
    PXTestLab m_lab;
    QString m_outsiderLog;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                             QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab.errorString()));
        const QString dir = m_lab.workDir();
        QVERIFY(PXHttpLab::makeCertificate(dir, QStringLiteral("camera"), QStringLiteral("camera.local")));

        PXTestLab::Host webH, quietH, outH;
        // Only the web host gets an IPv6 address; the quiet host and the outsider are IPv4 only.
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("web"), webHost + QStringLiteral("/24"), QString(),
                                           webHost6 + QStringLiteral("/64")}, &webH));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("quiet"), quietHost + QStringLiteral("/24"), QString(), QString()}, &quietH));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("outsider"), outsider + QStringLiteral("/24"), QString(), QString()}, &outH));

        // Routes the outsider subnet through the lab interface so the outsider is reachable from
        // here although it lies outside the scan subnet.
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("10.88.0.0/24"), QStringLiteral("dev"), m_lab.selfInterface()}),
                 0);
        // The return route lets the outsider answer, so any probe sent to it would complete and be
        // counted.
        QCOMPARE(m_lab.runInHost(outH, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                        QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), QStringLiteral("eth0")}),
                 0);
        // Listens on all five scan ports; the returned log is read by countedConnections in
        // cleanupTestCase.
        m_outsiderLog = PXHttpLab::startCountingListener(m_lab, outH, {80, 443, 8000, 8080, 8443});
        QVERIFY(!m_outsiderLog.isEmpty());

        // Port 80 serves a camera page with Hikvision in the title and IP Camera and Dahua in the
        // body; 443 a TLS page whose Taxis must not match axis; 8000 redirects to the port 80
        // page; 8080 a router page behind a titlebar decoy. %1 is the certificate directory, %2
        // the web host.
        const QString servers = QStringLiteral(
            "server { listen 80; listen [::]:80;\n"
            "  location / { return 200 '<html><head><title> Hikvision </title></head>"
            "<body>Welcome to your IP Camera. Parts by Dahua.</body></html>'; } }\n"
            "server { listen 443 ssl; listen [::]:443 ssl;\n"
            "  ssl_certificate %1/camera.crt; ssl_certificate_key %1/camera.key;\n"
            "  location / { return 200 '<html><head><title>Taxis &amp; Buses</title></head>"
            "<body>Timetables</body></html>'; } }\n"
            "server { listen 8000; location / { return 302 http://%2/; } }\n"
            "server { listen 8080;\n"
            "  location / { return 200 '<html><head><titlebar>x</titlebar><title>Wireless Router</title></head>"
            "<body>Gateway settings</body></html>'; } }\n")
                                    .arg(dir, webHost);
        QVERIFY(PXHttpLab::startNginx(m_lab, webH, QStringLiteral("nginx-web"), servers, 80));
        // Also waits until port 8080 accepts connections before any slot runs.
        QVERIFY(m_lab.waitForTcp(webHost, 8080));
    }

    void cleanupTestCase()
    {
        // A count of zero shows that no slot ever connected to the outsider.
        QCOMPARE(PXHttpLab::countedConnections(m_outsiderLog), 0);
    }

    void fingerprintsAHost()
    {
        const Outcome outcome = fingerprint(webHost, scanEndpoints);
        QVERIFY(outcome.completed);
        // Ports 80 and 8000 end at the same page; 8443 is closed.
        QCOMPARE(outcome.results.size(), 3);
        // Four endpoints answer or refuse, so the whole scan must end within 4 s.
        QVERIFY(outcome.elapsedMs < 4000);

        const PXWebFingerprintResult &camera = outcome.results.at(0);
        // The kept page may be the port 80 fetch or the 8000 redirect target, so both spellings
        // are accepted.
        QVERIFY(camera.response.url->toString() == QStringLiteral("http://%1:80/").arg(webHost)
                || camera.response.url->toString() == QStringLiteral("http://%1/").arg(webHost));
        QCOMPARE(camera.title, std::optional<QString>(QStringLiteral("Hikvision")));
        // hikvision comes from the title and ip camera from the body; Dahua, only in the body, is
        // absent.
        QCOMPARE(camera.cameraTerms, (QStringList{QStringLiteral("hikvision"), QStringLiteral("ip camera")}));
        QCOMPARE(camera.networkTerms, QStringList{});
        QCOMPARE(camera.response.statusCode, std::optional<int>(200));
        QVERIFY(!camera.response.data);
        QVERIFY(camera.response.headers.value(QStringLiteral("server")).startsWith(QLatin1String("nginx")));
        // A plain HTTP answer carries no certificate verdict.
        QVERIFY(!camera.response.certificateTrusted);

        const PXWebFingerprintResult &router = outcome.results.at(1);
        QCOMPARE(router.response.url->toString(), QStringLiteral("http://%1:8080/").arg(webHost));
        QCOMPARE(router.title, std::optional<QString>(QStringLiteral("Wireless Router")));
        QCOMPARE(router.cameraTerms, QStringList{});
        // The titlebar decoy is passed over; router comes from the title and gateway from the
        // body.
        QCOMPARE(router.networkTerms, (QStringList{QStringLiteral("router"), QStringLiteral("gateway")}));

        const PXWebFingerprintResult &tls = outcome.results.at(2);
        QCOMPARE(tls.response.url->toString(), QStringLiteral("https://%1:443/").arg(webHost));
        // Taxis yields no axis, and &amp; is decoded in the title.
        QCOMPARE(tls.title, std::optional<QString>(QStringLiteral("Taxis & Buses")));
        QCOMPARE(tls.cameraTerms, QStringList{});
        // The self-signed certificate is untrusted, yet its common name is still read.
        QCOMPARE(tls.response.certificateTrusted, std::optional<bool>(false));
        QCOMPARE(tls.response.tlsCommonName, std::optional<QString>(QStringLiteral("camera.local")));
    }

    void sameEndpointTwiceGivesOneResult()
    {
        const Outcome outcome = fingerprint(webHost, {{QStringLiteral("http"), 80}, {QStringLiteral("http"), 80}});
        QCOMPARE(outcome.results.size(), 1);
    }

    void fingerprintsAnIPv6Host()
    {
        const Outcome outcome = fingerprint(webHost6, {{QStringLiteral("http"), 80}, {QStringLiteral("https"), 443}});
        QCOMPARE(outcome.results.size(), 2);
        // An IPv6 result URL puts the address in brackets with the port written.
        QCOMPARE(outcome.results.at(0).response.url->toString(), QStringLiteral("http://[fd77::30]:80/"));
        QCOMPARE(outcome.results.at(0).title, std::optional<QString>(QStringLiteral("Hikvision")));
        QCOMPARE(outcome.results.at(1).response.url->toString(), QStringLiteral("https://[fd77::30]:443/"));
    }

    void quietAndForeignHostsGiveNothing_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("nothing listening") << quietHost;
        QTest::newRow("outside the subnets") << outsider;
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1");
        // An empty row stands for the web host with an empty endpoint list, which must still
        // complete with no results.
        QTest::newRow("no endpoints") << QString();
    }

    void quietAndForeignHostsGiveNothing()
    {
        QFETCH(QString, host);
        const Outcome outcome = fingerprint(host.isEmpty() ? webHost : host,
                                            host.isEmpty() ? QList<PXWebFingerprint::Endpoint>{} : scanEndpoints);
        QVERIFY(outcome.completed);
        QCOMPARE(outcome.results, QList<PXWebFingerprintResult>{});
        // Refused or unreachable hosts must not hold the scan up to the 10 s limit.
        QVERIFY(outcome.elapsedMs < 4000);
    }
};

int main(int argc, char **argv)
{
    // Builds the QCoreApplication itself, then runs the slots through qExec with the command-line
    // arguments.
    QCoreApplication app(argc, argv);
    tst_PXWebFingerprintLab test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PXWebFingerprintLab.moc"
