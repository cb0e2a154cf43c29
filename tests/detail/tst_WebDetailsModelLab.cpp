// The detail screen's web check against real servers in lab hosts: nginx over HTTP and over
// HTTPS with a self-signed certificate, a host without a server, a host that never answers, a
// page larger than the cap, and the order of overlapping fetches.
#include "Pexora/detail/PXEndpointAddress.h"
#include "Pexora/detail/WebDetailsModel.h"

#include "../probes/http/PXHttpLabSupport.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Lab addresses set up in initTestCase: web serves the page over HTTP and HTTPS on both address
// families, big serves the oversized body, closed runs no server, and mute has its replies
// dropped.
const QString web = QStringLiteral("10.77.0.40");
const QString web6 = QStringLiteral("fd77::40");
const QString big = QStringLiteral("10.77.0.41");
const QString closed = QStringLiteral("10.77.0.42");
const QString mute = QStringLiteral("10.77.0.43");

// Body that web serves at /; plainHttp expects it byte for byte in the result data.
const QByteArray page = "<html><head><title>IP Camera</title></head>\n<body>Login</body></html>\n";

QUrl rootURL(const QString &scheme, const QString &address)
{
    // Dereferences the optional without a check, so it is used only for addresses
    // PXEndpointAddress accepts; refusedHost calls rootURL itself to keep the empty case.
    return *PXEndpointAddress::rootURL(scheme, address);
}

// Waits in a real event loop until the model is no longer loading.
bool waitIdle(WebDetailsModel &model, int timeoutMs = 8000)
{
    // Returns at once when already idle, because no loadingChanged would come.
    if (!model.isLoading())
        return true;
    QSignalSpy idle(&model, &WebDetailsModel::loadingChanged);
    // True only if one loadingChanged arrives within the limit and loading is off afterwards.
    return idle.wait(timeoutMs) && !model.isLoading();
}

} // namespace

// One lab is shared by every test, while each test builds its own model.
class tst_WebDetailsModelLab : public QObject
{
    Q_OBJECT

private:
    // The lab lives from initTestCase to cleanupTestCase; resetting it tears down the hosts and
    // their servers.
    std::unique_ptr<PXTestLab> m_lab;

private Q_SLOTS:
    void initTestCase()
    {
        m_lab = std::make_unique<PXTestLab>();
        // Lab network with IPv4 and IPv6 prefixes; on failure the lab's errorString becomes the
        // test message.
        QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                              QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab->errorString()));
        const QString dir = m_lab->workDir();
        // Self-signed certificate named camera.local, which selfSignedHttps expects back as
        // tlsCommonName.
        QVERIFY(PXHttpLab::makeCertificate(dir, QStringLiteral("camera"), QStringLiteral("camera.local")));
        QVERIFY(!PXHttpLab::writeFile(dir + QStringLiteral("/page.html"), page).isEmpty());
        // 300000 bytes, above the 262144-byte cap, so bodyIsCapped sees a truncated body.
        QVERIFY(!PXHttpLab::writeFile(dir + QStringLiteral("/big.bin"), QByteArray(300000, 'b')).isEmpty());

        PXTestLab::Host webHost, bigHost, closedHost, muteHost;
        QVERIFY(PXHttpLab::addHost(*m_lab, {QStringLiteral("web"), web + QStringLiteral("/24"), QString(),
                                            web6 + QStringLiteral("/64")}, &webHost));
        QVERIFY(PXHttpLab::addHost(*m_lab, {QStringLiteral("big"), big + QStringLiteral("/24")}, &bigHost));
        QVERIFY(PXHttpLab::addHost(*m_lab, {QStringLiteral("closed"), closed + QStringLiteral("/24")}, &closedHost));
        QVERIFY(PXHttpLab::addHost(*m_lab, {QStringLiteral("mute"), mute + QStringLiteral("/24")}, &muteHost));
        // Blackhole route on mute towards the lab's own address: requests reach mute but its
        // replies are dropped, so a connection is neither accepted nor refused and a fetch can end
        // only by timeout.
        QCOMPARE(m_lab->runInHost(muteHost, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                             QStringLiteral("blackhole"), QStringLiteral("10.77.0.1/32")}),
                 0);

        // The web host's nginx listens on 80 and 443 over both families, uses the certificate made
        // above, and serves page.html at /.
        QVERIFY(PXHttpLab::startNginx(*m_lab, webHost, QStringLiteral("nginx-web"),
                                      QStringLiteral("server {\n"
                                                     "  listen 80; listen [::]:80; listen 443 ssl; listen [::]:443 ssl;\n"
                                                     "  ssl_certificate %1/camera.crt; ssl_certificate_key %1/camera.key;\n"
                                                     "  root %1;\n"
                                                     "  location = / { try_files /page.html =404; }\n"
                                                     "}\n")
                                          .arg(dir),
                                      80));
        // The big host serves big.bin at / as text/plain.
        QVERIFY(PXHttpLab::startNginx(*m_lab, bigHost, QStringLiteral("nginx-big"),
                                      QStringLiteral("server {\n"
                                                     "  listen 80;\n"
                                                     "  root %1;\n"
                                                     "  location = / { default_type text/plain; try_files /big.bin =404; }\n"
                                                     "}\n")
                                          .arg(dir),
                                      80));
        // Also waits for the HTTPS listener and the IPv6 address before any test starts.
        QVERIFY(m_lab->waitForTcp(web, 443));
        QVERIFY(m_lab->waitForTcp(web6, 80));
    }

    void cleanupTestCase() { m_lab.reset(); }

    void plainHttp()
    {
        WebDetailsModel model;
        QSignalSpy results(&model, &WebDetailsModel::resultChanged);
        model.load(rootURL(QStringLiteral("http"), web));
        // Loading switches on inside load itself, before any event processing.
        QVERIFY(model.isLoading());
        // didLoadFor holds the requested URL, with no trailing slash.
        QCOMPARE(model.didLoadFor(), QUrl(QStringLiteral("http://10.77.0.40")));
        QVERIFY(waitIdle(model));
        // Exactly one resultChanged for one completed fetch.
        QCOMPARE(results.count(), 1);
        const DataLoader::Result &r = *model.result();
        QVERIFY2(!r.error(), qPrintable(r.errorDescription.value_or(QString())));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.data, page);
        QVERIFY(!r.wasTruncated);
        // Header names are looked up in lower case.
        QVERIFY(r.headers.value(QStringLiteral("server")).startsWith(QLatin1String("nginx")));
        QCOMPARE(r.headers.value(QStringLiteral("content-type")), QStringLiteral("text/html"));
        // Plain HTTP reports no trust and no common name.
        QVERIFY(!r.certificateTrusted);
        QVERIFY(!r.tlsCommonName);
    }

    void selfSignedHttps()
    {
        WebDetailsModel model;
        model.load(rootURL(QStringLiteral("https"), web));
        QVERIFY(waitIdle(model));
        const DataLoader::Result &r = *model.result();
        // The self-signed server still delivers the page; the certificate is simply reported as
        // untrusted.
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.data, page);
        QCOMPARE(r.tlsCommonName, QStringLiteral("camera.local"));
        QCOMPARE(r.certificateTrusted, false);
    }

    void bracketedIPv6()
    {
        const QUrl url = rootURL(QStringLiteral("http"), web6);
        // The IPv6 address is wrapped in brackets in the URL.
        QCOMPARE(url.toString(), QStringLiteral("http://[fd77::40]"));
        WebDetailsModel model;
        model.load(url);
        QVERIFY(waitIdle(model));
        QCOMPARE(model.result()->statusCode, 200);
    }

    void noServer()
    {
        WebDetailsModel model;
        QElapsedTimer clock;
        clock.start();
        model.load(rootURL(QStringLiteral("http"), closed));
        QVERIFY(waitIdle(model));
        // A refusal ends the fetch in under 2 s, well inside the 3 s timeout that sameURLLoadsOnce
        // checks.
        QVERIFY(clock.elapsed() < 2000);
        const DataLoader::Result &r = *model.result();
        // No status and no data; the error falls in the Pexora.LocalRequest domain and carries a
        // description.
        QVERIFY(!r.statusCode);
        QVERIFY(!r.data);
        QVERIFY(r.error());
        QCOMPARE(r.error()->domain, QStringLiteral("Pexora.LocalRequest"));
        QVERIFY(!r.error()->localizedDescription.isEmpty());
    }

    void bodyIsCapped()
    {
        WebDetailsModel model;
        model.load(rootURL(QStringLiteral("http"), big));
        QVERIFY(waitIdle(model));
        const DataLoader::Result &r = *model.result();
        QCOMPARE(r.statusCode, 200);
        // The body stops at 262144 bytes out of 300000, and the result is flagged as truncated.
        QCOMPARE(r.data->size(), qsizetype(262144));
        QVERIFY(r.wasTruncated);
    }

    void silentHostTimesOut()
    {
        WebDetailsModel model;
        QElapsedTimer clock;
        clock.start();
        model.load(rootURL(QStringLiteral("http"), mute));
        QVERIFY(waitIdle(model, 10000));
        const qint64 elapsed = clock.elapsed();
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(elapsed >= 2800 && elapsed < 4500, qPrintable(QString::number(elapsed)));
        QVERIFY(model.result()->error());
    }

    void refusedHost_data()
    {
        // Targets the model declines to fetch: loopback, an address on another network, and no
        // address at all.
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1");
        QTest::newRow("other network") << QStringLiteral("192.0.2.7");
        QTest::newRow("no address") << QString();
    }

    void refusedHost()
    {
        QFETCH(QString, address);
        WebDetailsModel model;
        QSignalSpy results(&model, &WebDetailsModel::resultChanged);
        // Passes the optional straight through, so the empty case reaches the model as nullopt.
        model.load(PXEndpointAddress::rootURL(QStringLiteral("http"),
                                              address.isEmpty() ? std::nullopt : std::optional(address)));
        // Even a declined load turns loading on and off again, which gives waitIdle a
        // loadingChanged to see.
        QVERIFY(model.isLoading());
        QVERIFY(waitIdle(model, 2000));
        // No result is emitted and result() stays empty.
        QCOMPARE(results.count(), 0);
        QVERIFY(!model.result());
    }

    void supersededFetchNeverEndsTheLoading()
    {
        // A refusal that arrives fast, then a fetch that takes the full timeout: the loading state
        // lasts until the second one ends, and only its outcome shows.
        WebDetailsModel model;
        QSignalSpy loading(&model, &WebDetailsModel::loadingChanged);
        QSignalSpy results(&model, &WebDetailsModel::resultChanged);
        model.load(rootURL(QStringLiteral("http"), closed));
        model.load(rootURL(QStringLiteral("http"), mute));
        // By 800 ms the refusal from closed has come, yet loading still holds and no result is
        // shown.
        QTest::qWait(800);
        QVERIFY(model.isLoading());
        QVERIFY(!model.result());
        QVERIFY(waitIdle(model, 8000));
        QCOMPARE(results.count(), 1);
        // The only result is for the second URL; the refusal of the first was dropped.
        QCOMPARE(model.result()->url, rootURL(QStringLiteral("http"), mute));
        QCOMPARE(loading.count(), 2); // on, then off once
    }

    void newerResultIsNeverOverwritten()
    {
        WebDetailsModel model;
        model.load(rootURL(QStringLiteral("http"), mute));
        // A quick fetch to web replaces a pending one to mute.
        model.load(rootURL(QStringLiteral("http"), web));
        QVERIFY(waitIdle(model));
        QCOMPARE(model.result()->statusCode, 200);
        QTest::qWait(3500); // past the first fetch's timeout
        // The superseded fetch's later timeout does not replace the 200.
        QCOMPARE(model.result()->statusCode, 200);
        QVERIFY(!model.isLoading());
    }

    void sameURLLoadsOnce()
    {
        int requests = 0;
        // Injected loader that counts requests and checks the caps the model passes before handing
        // over to DataLoader::load.
        WebDetailsModel model([&requests](const DataLoader::Request &request, qint64 maxBytes, double timeout,
                                          QObject *context, DataLoader::Completion completion) {
            ++requests;
            // Default caps: 262144 bytes and 3.0 s.
            QCOMPARE(maxBytes, qint64(262144));
            QCOMPARE(timeout, 3.0);
            DataLoader::load(request, maxBytes, timeout, context, std::move(completion));
        });
        model.load(rootURL(QStringLiteral("http"), web));
        // A second load of the same URL while the first is in flight starts no new request.
        model.load(rootURL(QStringLiteral("http"), web));
        QVERIFY(model.isLoading());
        QVERIFY(waitIdle(model));
        // After completion, loading the same URL again does nothing: loading stays off and no
        // request is made.
        model.load(rootURL(QStringLiteral("http"), web));
        QVERIFY(!model.isLoading());
        QCOMPARE(requests, 1);
    }

    void goneMidFetch()
    {
        auto model = std::make_unique<WebDetailsModel>();
        // Starts a fetch to mute, which can end only by timeout.
        model->load(rootURL(QStringLiteral("http"), mute));
        QTest::qWait(200);
        // Destroys the model 200 ms in; 200 plus 3300 is 3500 ms, past the 3 s timeout, so the
        // fetch's completion falls after the model is gone. Nothing is checked afterwards; the
        // test fails only on a crash or assert.
        model.reset();
        QTest::qWait(3300); // the fetch would have ended here
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough because no widgets are made.
    QCoreApplication app(argc, argv);
    tst_WebDetailsModelLab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WebDetailsModelLab.moc"
