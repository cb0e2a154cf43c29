// The page fetcher against real peers: nginx in lab hosts (redirect chains, caps, headers,
// HTTPS with a self-signed certificate), a deliberately broken HTTP server, and listeners that
// must never see a connection because their addresses are not local.

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "PXHttpLabSupport.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

const QString webA = QStringLiteral("10.77.0.10");
const QString webB = QStringLiteral("10.77.0.11");
const QString outsider = QStringLiteral("10.88.0.5");
// Runs raw_http_server.py on rawPort and supplies malformed and hostile replies.
const QString rawHost = QStringLiteral("10.77.0.13");
constexpr quint16 rawPort = 8000;

// completed tells a callback that ran apart from the safety timer quitting the loop. result holds
// the callback's value, which is nullopt for a refused request.
struct Outcome {
    bool completed = false;
    std::optional<DataLoaderResult> result;
    qint64 elapsedMs = 0;
};

// Runs one load to completion in a local event loop. The default cap of 262144 bytes and the 3 s
// timeout are the bounds that the hostile-reply test checks against.
Outcome fetch(const DataLoader::Request &request, qint64 maxBytes = 262144, double timeout = 3.0)
{
    Outcome outcome;
    QEventLoop loop;
    QObject context;
    QElapsedTimer timer;
    timer.start();
    DataLoader::load(request, maxBytes, timeout, &context, [&](std::optional<DataLoaderResult> result) {
        outcome.completed = true;
        outcome.result = std::move(result);
        loop.quit();
    });
    // Fires 5 s after the fetcher's own timeout, so a hanging load ends the wait instead of
    // blocking. The loop is its context, so the timer is cancelled when the loop is destroyed on
    // return.
    QTimer::singleShot(int(timeout * 1000) + 5000, &loop, &QEventLoop::quit);
    // Skips exec() if the callback has already run, which would otherwise leave the loop waiting
    // for the safety timer.
    if (!outcome.completed)
        loop.exec();
    outcome.elapsedMs = timer.elapsed();
    return outcome;
}

Outcome fetch(const QString &url, qint64 maxBytes = 262144, double timeout = 3.0)
{
    DataLoader::Request request;
    request.url = QUrl(url);
    return fetch(request, maxBytes, timeout);
}

// Returns an empty string when the result has no data.
QString bodyText(const DataLoaderResult &result)
{
    return QString::fromUtf8(result.data.value_or(QByteArray()));
}

} // namespace

class tst_DataLoaderLab : public QObject
{
    Q_OBJECT

private:
    PXTestLab m_lab;
    // Log of the counting listener on the outsider host; each line is one accepted connection.
    QString m_outsiderLog;
    QTcpServer m_loopback; // on 127.0.0.1: must never be connected to
    // Incremented by the newConnection handler; cleanupTestCase requires it to stay 0.
    int m_loopbackConnections = 0;

    // Builds the server block shared by both nginx instances. %1 is the work dir (certificate,
    // big.bin, exact.bin), %2 web-b, %3 web-a, %4 the outsider and %5 the loopback server's port.
    // hop1 on a goes to b/hop2, then a/hop3, b/hop4 and a/final. Other locations redirect to
    // outside, loopback, localhost, another scheme, names from the private hosts file and an IPv6
    // literal.
    QString nginxServers() const
    {
        const QString dir = m_lab.workDir();
        const QString loop = QString::number(m_loopback.serverPort());
        return QStringLiteral(
                   "server {\n"
                   "  listen 80; listen [::]:80; listen 443 ssl; listen [::]:443 ssl;\n"
                   "  ssl_certificate %1/camera.crt; ssl_certificate_key %1/camera.key;\n"
                   "  location = / { return 200 'root'; }\n"
                   "  location = /echo { return 200 'host=$host ua=$http_user_agent method=$request_method'; }\n"
                   "  location = /hop1 { return 302 http://%2/hop2; }\n"
                   "  location = /hop2 { return 302 http://%3/hop3; }\n"
                   "  location = /hop3 { return 302 http://%2/hop4; }\n"
                   "  location = /hop4 { return 302 http://%3/final; }\n"
                   "  location = /final { return 200 'final'; }\n"
                   "  location = /away { return 302 http://%4/; }\n"
                   "  location = /loop { return 302 http://127.0.0.1:%5/; }\n"
                   "  location = /localhost { return 302 http://localhost:%5/; }\n"
                   "  location = /ftp { return 302 ftp://%3/; }\n"
                   "  location = /byname { return 302 http://goodcam/echo; }\n"
                   "  location = /evilname { return 302 http://evilcam/; }\n"
                   "  location = /loopname { return 302 http://loopcam:%5/; }\n"
                   "  location = /relative { return 302 /echo; }\n"
                   "  location = /v6 { return 302 http://[fd77::10]/echo; }\n"
                   "  location = /see-other { return 303 /echo; }\n"
                   "  location = /headers {\n"
                   "    add_header Set-Cookie 'session=1';\n"
                   "    add_header Location '/elsewhere';\n"
                   "    add_header X-Other 'x';\n"
                   "    return 200 'headers';\n"
                   "  }\n"
                   "  location = /big { alias %1/big.bin; }\n"
                   "  location = /exact { alias %1/exact.bin; }\n"
                   "  location = /empty { return 200 ''; }\n"
                   "}\n")
            .arg(dir, webB, webA, outsider, loop);
    }

private Q_SLOTS:
    // Order matters. The loopback server must listen before nginxServers reads its port. The
    // certificate and body files must exist before nginx starts. Routes must be in place before
    // the outsider's listener is relied on.
    void initTestCase()
    {
        QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                             QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab.errorString()));
        QVERIFY(m_loopback.listen(QHostAddress::LocalHost));
        // Counts each connection to the loopback server and closes it at once.
        connect(&m_loopback, &QTcpServer::newConnection, this, [this] {
            ++m_loopbackConnections;
            delete m_loopback.nextPendingConnection();
        });

        const QString dir = m_lab.workDir();
        QVERIFY(PXHttpLab::makeCertificate(dir, QStringLiteral("camera"), QStringLiteral("camera.local")));
        // big.bin at 300000 bytes exceeds the default 262144-byte cap; exact.bin is exactly the
        // cap.
        QVERIFY(!PXHttpLab::writeFile(dir + QStringLiteral("/big.bin"), QByteArray(300000, 'b')).isEmpty());
        QVERIFY(!PXHttpLab::writeFile(dir + QStringLiteral("/exact.bin"), QByteArray(262144, 'e')).isEmpty());

        // addHost's pointer is into a list that grows: copy each host at once.
        PXTestLab::Host hostA, hostB, hostC, hostD;
        // Only web-a gets an IPv6 address, fd77::10, which the IPv6-literal cases use.
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("web-a"), webA + QStringLiteral("/24"), QString(),
                                           QStringLiteral("fd77::10/64")}, &hostA));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("web-b"), webB + QStringLiteral("/24"), QString(), QString()}, &hostB));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("outsider"), outsider + QStringLiteral("/24"), QString(), QString()}, &hostC));
        QVERIFY(PXHttpLab::addHost(m_lab, {QStringLiteral("raw"), rawHost + QStringLiteral("/24"), QString(), QString()}, &hostD));

        // The outsider is reachable from here, but outside every subnet of this namespace's
        // interfaces, so the locality test rejects it.
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("10.88.0.0/24"), QStringLiteral("dev"), m_lab.selfInterface()}),
                 0);
        QCOMPARE(m_lab.runInHost(hostC, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                         QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), QStringLiteral("eth0")}),
                 0);
        // Listens on 80 and 443, the ports that an http or https URL to the outsider would use.
        m_outsiderLog = PXHttpLab::startCountingListener(m_lab, hostC, {80, 443});
        QVERIFY(!m_outsiderLog.isEmpty());

        // Both hosts serve the same server block, and readiness is awaited on port 80.
        QVERIFY(PXHttpLab::startNginx(m_lab, hostA, QStringLiteral("nginx-a"), nginxServers(), 80));
        QVERIFY(PXHttpLab::startNginx(m_lab, hostB, QStringLiteral("nginx-b"), nginxServers(), 80));

        const QString ready = dir + QStringLiteral("/raw.ready");
        // The raw server writes the ready file once it listens on rawPort.
        QVERIFY(m_lab.start(hostD,
                            {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/http/raw_http_server.py"),
                             ready, QString::number(rawPort)},
                            dir + QStringLiteral("/raw.log")));
        QVERIFY(PXHttpLab::waitForFile(ready));
    }

    void cleanupTestCase()
    {
        // Nothing that was refused reached a non-local listener; the outsider really is reachable.
        QCOMPARE(m_loopbackConnections, 0);
        // Read before the probe below, so the probe's connection must be the only one ever
        // counted.
        QCOMPARE(PXHttpLab::countedConnections(m_outsiderLog), 0);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(outsider), 80);
        QVERIFY(probe.waitForConnected(3000));
        // Shows the outsider is reachable, so the zero count above comes from refusal rather than
        // from an unreachable host; QTRY waits for the listener to log the connection.
        QTRY_COMPARE(PXHttpLab::countedConnections(m_outsiderLog), 1);
    }

    // Each URL must be refused outright: the callback gets nullopt, not a result carrying an
    // error.
    void refusesWhatIsNotLocal_data()
    {
        QTest::addColumn<QString>("url");
        const QString loop = QString::number(m_loopback.serverPort());
        QTest::newRow("address outside the subnets") << QStringLiteral("http://%1/").arg(outsider);
        QTest::newRow("https outside the subnets") << QStringLiteral("https://%1/").arg(outsider);
        QTest::newRow("loopback address") << QStringLiteral("http://127.0.0.1:%1/").arg(loop);
        QTest::newRow("localhost") << QStringLiteral("http://localhost:%1/").arg(loop);
        // evilcam and loopcam come from the private hosts file; camera.example is a dotted name
        // that is not in it.
        QTest::newRow("name resolving outside") << QStringLiteral("http://evilcam/");
        QTest::newRow("name resolving to loopback") << QStringLiteral("http://loopcam:%1/").arg(loop);
        QTest::newRow("dotted name") << QStringLiteral("http://camera.example/");
        QTest::newRow("other scheme") << QStringLiteral("ftp://%1/").arg(webA);
        QTest::newRow("no host") << QStringLiteral("http:///echo");
        QTest::newRow("empty") << QString();
    }

    void refusesWhatIsNotLocal()
    {
        QFETCH(QString, url);
        // Rows using evilcam or loopcam depend on the private hosts file. Without it they are
        // reported unavailable instead of passing for the wrong reason. camera.example matches
        // neither "cam/" nor "cam:".
        if (url.contains(QLatin1String("cam/")) || url.contains(QLatin1String("cam:"))) {
            if (!PXHttpLab::hasPrivateHostsFile())
                PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file"));
        }
        const Outcome outcome = fetch(url);
        QVERIFY(outcome.completed);
        QVERIFY(!outcome.result.has_value());
    }

    // location is the expected Location header when the final answer is a redirect that was not
    // followed; body is compared only when it is non-empty.
    void followsRedirects_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finalUrl");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("body");

        const QString a = QStringLiteral("http://") + webA;
        const QString b = QStringLiteral("http://") + webB;
        // From b/hop2 the fetcher follows a/hop3, b/hop4 and a/final: three redirects end at the
        // 200.
        QTest::newRow("three redirects between hosts") << b + QStringLiteral("/hop2") << 200 << a + QStringLiteral("/final") << QString() << QStringLiteral("final");
        // From a/hop1 the fourth redirect, b/hop4 pointing to a/final, is not followed and comes
        // back as the 302 answer.
        QTest::newRow("fourth redirect is the answer") << a + QStringLiteral("/hop1") << 302 << b + QStringLiteral("/hop4") << a + QStringLiteral("/final") << QString();
        // A redirect the fetcher will not follow is not an error: the 302 itself is the answer,
        // its URL is unchanged, and the refused target stays in the location header.
        QTest::newRow("to an address outside") << a + QStringLiteral("/away") << 302 << a + QStringLiteral("/away") << QStringLiteral("http://%1/").arg(outsider) << QString();
        QTest::newRow("to loopback") << a + QStringLiteral("/loop") << 302 << a + QStringLiteral("/loop") << QStringLiteral("http://127.0.0.1:%1/").arg(m_loopback.serverPort()) << QString();
        QTest::newRow("to localhost") << a + QStringLiteral("/localhost") << 302 << a + QStringLiteral("/localhost") << QStringLiteral("http://localhost:%1/").arg(m_loopback.serverPort()) << QString();
        QTest::newRow("to another scheme") << a + QStringLiteral("/ftp") << 302 << a + QStringLiteral("/ftp") << QStringLiteral("ftp://%1/").arg(webA) << QString();
        // The echoed ua=Pexora/1 shows the fetcher's own User-Agent.
        QTest::newRow("relative") << a + QStringLiteral("/relative") << 200 << a + QStringLiteral("/echo") << QString() << QStringLiteral("host=%1 ua=Pexora/1 method=GET").arg(webA);
        QTest::newRow("see other") << a + QStringLiteral("/see-other") << 200 << a + QStringLiteral("/echo") << QString() << QStringLiteral("host=%1 ua=Pexora/1 method=GET").arg(webA);
        // The Host header of an IPv6 literal keeps its brackets.
        QTest::newRow("to an IPv6 literal") << a + QStringLiteral("/v6") << 200 << QStringLiteral("http://[fd77::10]/echo") << QString() << QStringLiteral("host=[fd77::10] ua=Pexora/1 method=GET");
        QTest::newRow("to a local name") << a + QStringLiteral("/byname") << 200 << QStringLiteral("http://goodcam/echo") << QString() << QStringLiteral("host=goodcam ua=Pexora/1 method=GET");
        QTest::newRow("to a name resolving outside") << a + QStringLiteral("/evilname") << 302 << a + QStringLiteral("/evilname") << QStringLiteral("http://evilcam/") << QString();
        QTest::newRow("to a name resolving to loopback") << a + QStringLiteral("/loopname") << 302 << a + QStringLiteral("/loopname") << QStringLiteral("http://loopcam:%1/").arg(m_loopback.serverPort()) << QString();
    }

    void followsRedirects()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, finalUrl);
        QFETCH(QString, location);
        QFETCH(QString, body);
        // Only the goodcam, evilcam and loopcam rows have "name" in their tag.
        if (QString(QTest::currentDataTag()).contains(QLatin1String("name")) && !PXHttpLab::hasPrivateHostsFile())
            PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file"));

        const Outcome outcome = fetch(url);
        QVERIFY(outcome.completed);
        QVERIFY(outcome.result.has_value());
        const DataLoaderResult &r = *outcome.result;
        // Neither a followed redirect nor a refused one may set errorDescription.
        QVERIFY2(!r.errorDescription, qPrintable(r.errorDescription.value_or(QString())));
        QCOMPARE(r.statusCode, std::optional<int>(status));
        QCOMPARE(r.url->toString(), finalUrl);
        if (!location.isEmpty())
            QCOMPARE(r.headers.value(QStringLiteral("location")), location);
        if (!body.isEmpty())
            QCOMPARE(bodyText(r), body);
        // Even a 302 answer carries data, which may be empty.
        QVERIFY(r.data.has_value());
    }

    // The three kept headers come back sorted by key, in QMap order, and Set-Cookie and X-Other
    // are dropped. The second request shows that a caller-supplied User-Agent and Host are
    // replaced: the echo reports the URL's host and Pexora/1.
    void keepsThreeHeadersAndReplacesUserAgent()
    {
        const Outcome outcome = fetch(QStringLiteral("http://%1/headers").arg(webA));
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->headers.keys(),
                 (QStringList{QStringLiteral("content-type"), QStringLiteral("location"), QStringLiteral("server")}));
        QCOMPARE(outcome.result->headers.value(QStringLiteral("location")), QStringLiteral("/elsewhere"));
        QVERIFY(outcome.result->headers.value(QStringLiteral("server")).startsWith(QLatin1String("nginx")));

        DataLoader::Request request;
        request.url = QUrl(QStringLiteral("http://%1/echo").arg(webA));
        request.headers = {{"User-Agent", "Mozilla/5.0 Something"}, {"Host", "elsewhere.example"}};
        const Outcome echoed = fetch(request);
        QVERIFY(echoed.result);
        QCOMPARE(bodyText(*echoed.result), QStringLiteral("host=%1 ua=Pexora/1 method=GET").arg(webA));
    }

    // The caller's method and body are sent as given; the echo reports POST with the fetcher's own
    // User-Agent.
    void sendsTheCallersMethod()
    {
        DataLoader::Request request;
        request.url = QUrl(QStringLiteral("http://%1/echo").arg(webA));
        request.method = "POST";
        request.headers = {{"Content-Type", "application/soap+xml"}};
        request.body = "<x/>";
        const Outcome outcome = fetch(request);
        QVERIFY(outcome.result);
        QCOMPARE(bodyText(*outcome.result), QStringLiteral("host=%1 ua=Pexora/1 method=POST").arg(webA));
    }

    // size is the expected data length, and truncated says whether the server had more bytes than
    // the cap. A cap of zero on a non-empty body gives empty data flagged as truncated; on an
    // empty body it is not flagged.
    void capsTheBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("longer than the cap") << QStringLiteral("/big") << qint64(262144) << 262144 << true;
        QTest::newRow("exactly the cap") << QStringLiteral("/exact") << qint64(262144) << 262144 << false;
        QTest::newRow("cap of zero") << QStringLiteral("/exact") << qint64(0) << 0 << true;
        QTest::newRow("empty body, cap of zero") << QStringLiteral("/empty") << qint64(0) << 0 << false;
        QTest::newRow("small cap") << QStringLiteral("/big") << qint64(1000) << 1000 << true;
    }

    void capsTheBody()
    {
        QFETCH(QString, path);
        QFETCH(qint64, maxBytes);
        QFETCH(int, size);
        QFETCH(bool, truncated);
        const Outcome outcome = fetch(QStringLiteral("http://%1%2").arg(webA, path), maxBytes);
        QVERIFY(outcome.result);
        QCOMPARE(outcome.result->statusCode, std::optional<int>(200));
        // data is present even when it is empty.
        QVERIFY(outcome.result->data);
        QCOMPARE(outcome.result->data->size(), size);
        QCOMPARE(outcome.result->wasTruncated, truncated);
    }

    // Fetches the same root page over HTTPS by IPv4 literal, by IPv6 literal and by name, with
    // goodcam mapped to web-b.
    void recordsCertificatesOfLocalHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("IPv4 literal") << QStringLiteral("https://%1/").arg(webA);
        QTest::newRow("IPv6 literal") << QStringLiteral("https://[fd77::10]/");
        QTest::newRow("name") << QStringLiteral("https://goodcam/");
    }

    void recordsCertificatesOfLocalHosts()
    {
        QFETCH(QString, url);
        if (url.contains(QLatin1String("goodcam")) && !PXHttpLab::hasPrivateHostsFile())
            PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file"));
        const Outcome outcome = fetch(url);
        QVERIFY(outcome.result);
        const DataLoaderResult &r = *outcome.result;
        QVERIFY2(!r.errorDescription, qPrintable(r.errorDescription.value_or(QString())));
        QCOMPARE(r.statusCode, std::optional<int>(200));
        QCOMPARE(bodyText(r), QStringLiteral("root"));
        // The self-signed certificate is untrusted, yet the fetch completes and records CN and
        // subject camera.local, as made by makeCertificate in initTestCase.
        QCOMPARE(r.certificateTrusted, std::optional<bool>(false));
        QCOMPARE(r.tlsCommonName, std::optional<QString>(QStringLiteral("camera.local")));
        QCOMPARE(r.tlsSubject, std::optional<QString>(QStringLiteral("camera.local")));
    }

    // Over plain HTTP all three certificate fields stay unset and error() is empty.
    void plainHttpHasNoCertificateFacts()
    {
        const Outcome outcome = fetch(QStringLiteral("http://%1/").arg(webA));
        QVERIFY(outcome.result);
        QVERIFY(!outcome.result->tlsCommonName);
        QVERIFY(!outcome.result->tlsSubject);
        QVERIFY(!outcome.result->certificateTrusted);
        QVERIFY(!outcome.result->error());
    }

    // timeout is the fetcher's limit in seconds; it is 1 s for the cases that end only when that
    // limit expires, the silent server and the absent host.
    void reportsTransportFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<double>("timeout");
        // rawHost has no listener on port 81.
        QTest::newRow("no server on the port") << QStringLiteral("http://%1:81/").arg(rawHost) << 3.0;
        QTest::newRow("server never answers") << QStringLiteral("http://%1:%2/silent").arg(rawHost).arg(rawPort) << 1.0;
        QTest::newRow("no such host") << QStringLiteral("http://10.77.0.99/") << 1.0;
        QTest::newRow("body cut short") << QStringLiteral("http://%1:%2/short").arg(rawHost).arg(rawPort) << 3.0;
        QTest::newRow("status line cut short") << QStringLiteral("http://%1:%2/cut-status").arg(rawHost).arg(rawPort) << 3.0;
        QTest::newRow("not HTTP") << QStringLiteral("http://%1:%2/garbage").arg(rawHost).arg(rawPort) << 3.0;
        // A TLS handshake sent to nginx's plain-HTTP port 80.
        QTest::newRow("TLS to a plain server") << QStringLiteral("https://%1:80/").arg(webA) << 3.0;
    }

    void reportsTransportFailures()
    {
        QFETCH(QString, url);
        QFETCH(double, timeout);
        const Outcome outcome = fetch(url, 262144, timeout);
        QVERIFY(outcome.completed);
        QVERIFY(outcome.result);
        const DataLoaderResult &r = *outcome.result;
        QVERIFY(r.errorDescription && !r.errorDescription->isEmpty());
        // A failure keeps the requested URL and has no status, headers or data.
        QCOMPARE(r.url, std::optional<QUrl>(QUrl(url)));
        QVERIFY(!r.statusCode);
        QVERIFY(r.headers.isEmpty());
        QVERIFY(!r.data);
        QVERIFY(!r.wasTruncated);
        // Must end within 1.5 s of its own timeout, well before the fetch helper's safety timer 5
        // s past it.
        QVERIFY(outcome.elapsedMs < qint64(timeout * 1000) + 1500);
        const std::optional<DataLoaderResult::Error> error = r.error();
        QVERIFY(error);
        QCOMPARE(error->domain, QStringLiteral("Pexora.LocalRequest"));
        QCOMPARE(error->code, 1);
        QCOMPARE(error->localizedDescription, *r.errorDescription);
    }

    // Replies a device might send to hurt the fetcher: each ends within its time limit with a
    // bounded result, and memory stays bounded.
    void boundsHostileReplies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expect"); // 1 answer, 2 failure
        // Header floods and unbounded or huge header sections must fail. Endless bodies succeed,
        // cut at the cap. NULs and Latin-1 bytes still give a normal answer.
        QTest::newRow("thousands of headers") << QStringLiteral("/many-headers") << 2;
        QTest::newRow("one header repeated thousands of times") << QStringLiteral("/repeated-server") << 2;
        QTest::newRow("NULs") << QStringLiteral("/nul") << 1;
        QTest::newRow("endless body") << QStringLiteral("/endless") << 1;
        QTest::newRow("endless chunked body") << QStringLiteral("/endless-chunked") << 1;
        QTest::newRow("endless header section") << QStringLiteral("/endless-headers") << 2;
        QTest::newRow("endless header line") << QStringLiteral("/endless-header-line") << 2;
        QTest::newRow("2 MB header") << QStringLiteral("/huge-header") << 2;
        QTest::newRow("Latin-1 header") << QStringLiteral("/latin1") << 1;
    }

    void boundsHostileReplies()
    {
        QFETCH(QString, path);
        QFETCH(int, expect);
        // VmHWM is a high-water mark, so the difference counts only new peak memory reached during
        // this fetch.
        const qint64 peakBefore = PXHttpLab::peakResidentKiB();
        const Outcome outcome = fetch(QStringLiteral("http://%1:%2%3").arg(rawHost).arg(rawPort).arg(path));
        QVERIFY(outcome.completed);
        QVERIFY(outcome.result);
        // Well before the 3-second time-out: the limits end them, not the clock.
        QVERIFY(outcome.elapsedMs < 1500);
        const DataLoaderResult &r = *outcome.result;
        qInfo("%s after %lld ms: status %d, error %s, %lld bytes", qPrintable(path), outcome.elapsedMs,
              r.statusCode.value_or(-1), qPrintable(r.errorDescription.value_or(QStringLiteral("none"))),
              qint64(r.data.value_or(QByteArray()).size()));
        if (expect == 1)
            QVERIFY2(!r.errorDescription, qPrintable(r.errorDescription.value_or(QString())));
        if (expect == 2)
            QVERIFY(r.errorDescription);
        // At most the three kept headers, each value at most 1024 characters, and data at most the
        // 262144-byte cap, whatever the server sent.
        QVERIFY(r.headers.size() <= 3);
        for (const QString &value : r.headers)
            QVERIFY(value.size() <= 1024);
        if (r.data)
            QVERIFY(r.data->size() <= 262144);
        // An endless body must fill the cap exactly and be flagged as truncated.
        if (path.startsWith(QLatin1String("/endless")) && expect == 1) {
            QCOMPARE(r.data->size(), 262144);
            QVERIFY(r.wasTruncated);
        }
        if (path == QLatin1String("/latin1"))
            QCOMPARE(r.headers.value(QStringLiteral("server")), QStringLiteral("Caf\u00e9"));
        if (path == QLatin1String("/nul"))
            QVERIFY(r.data->contains('\0'));
        const qint64 growth = PXHttpLab::peakResidentKiB() - peakBefore;
        // Allows 64 * 1024 KiB, i.e. 64 MiB, of peak growth.
        QVERIFY2(growth < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growth)));
    }

    // Destroying the context 200 ms in, while the silent server still holds the request, must drop
    // the callback; 300 ms more shows that it does not arrive late.
    void cancelsWithItsContext()
    {
        auto context = std::make_unique<QObject>();
        bool called = false;
        DataLoader::load({QUrl(QStringLiteral("http://%1:%2/silent").arg(rawHost).arg(rawPort))}, 1000, 3.0,
                         context.get(), [&](std::optional<DataLoaderResult>) { called = true; });
        QTest::qWait(200);
        context.reset();
        QTest::qWait(300);
        QVERIFY(!called);
    }

    void runsManyLoadsAtOnce()
    {
        // The detail screen and the scanner fetch in parallel; loads share nothing.
        constexpr int count = 24;
        int done = 0;
        int ok = 0;
        QObject context;
        for (int i = 0; i < count; ++i) {
            // Odd i uses https and even i http; i divisible by 3 goes to web-b and any other i to
            // web-a. For example, i=3 is https to web-b and i=4 is http to web-a.
            const QString url = QStringLiteral("http%1://%2/").arg(i % 2 ? QStringLiteral("s") : QString(), i % 3 ? webA : webB);
            // Timeouts play no part here: on a busy machine two dozen TLS handshakes take a while.
            DataLoader::load({QUrl(url)}, 262144, 30.0, &context, [&](std::optional<DataLoaderResult> r) {
                ++done;
                if (r && r->statusCode == 200)
                    ++ok;
            });
        }
        // All 24 callbacks must run within 60 s, and every one must report status 200.
        QTRY_COMPARE_WITH_TIMEOUT(done, count, 60000);
        QCOMPARE(ok, count);
    }
};

int main(int argc, char **argv)
{
    // Names for the lab, in a hosts file that only this process sees.
    QString why;
    // Called before QCoreApplication exists, matching the header's single-thread rule. goodcam
    // names web-b (local), evilcam the outsider, and loopcam 127.0.0.1. Failure only warns, and
    // the name-based rows then report the lab unavailable.
    if (!PXHttpLab::usePrivateHostsFile({{QStringLiteral("goodcam"), webB},
                                         {QStringLiteral("evilcam"), outsider},
                                         {QStringLiteral("loopcam"), QStringLiteral("127.0.0.1")}},
                                        &why))
        qWarning("no private hosts file: %s", qPrintable(why));
    QCoreApplication app(argc, argv);
    tst_DataLoaderLab test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DataLoaderLab.moc"
