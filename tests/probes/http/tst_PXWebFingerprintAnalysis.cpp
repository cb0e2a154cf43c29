// What the web fingerprint reads from one fetch: the title, the camera and network terms, and how
// the results of several endpoints merge and sort.

#include "Pexora/probes/PXWebFingerprint.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

DataLoaderResult page(const QByteArray &body, const QString &url = QStringLiteral("http://10.0.0.5:80/"))
{
    DataLoaderResult r;
    r.url = QUrl(url);
    r.statusCode = 200;
    r.data = body;
    return r;
}

PXWebFingerprintResult resultAt(const QString &url, const QString &title)
{
    PXWebFingerprintResult r;
    // An empty url leaves response.url unset, giving results without an address for mergeAndSort.
    if (!url.isEmpty())
        r.response.url = QUrl(url);
    r.title = title;
    return r;
}

} // namespace

class tst_PXWebFingerprintAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractTitle_data()
    {
        QTest::addColumn<QString>("body");
        // The slot tells a null expected title from an empty one with isNull; null means
        // extractTitle must return no value.
        QTest::addColumn<QString>("title"); // null: absent
        QTest::newRow("plain") << "<html><head><title>Hello</title></head></html>" << "Hello";
        // The tag matches in any case and the title is trimmed, newlines included.
        QTest::newRow("trimmed vendor") << "<TITLE>\n  Hikvision  \n</Title>" << "Hikvision";
        QTest::newRow("attributes") << "<title lang=\"en\">T</title>" << "T";
        QTest::newRow("blank") << "<title>   </title>" << QString();
        QTest::newRow("none") << "<html></html>" << QString();
        // Without a closing tag there is no title.
        QTest::newRow("unclosed") << "<title>T" << QString();
        // A tag whose name merely starts with title is passed over and the search goes on to the
        // real one.
        QTest::newRow("tag merely beginning with title") << "<titlebar>X</titlebar><title>Real</title>" << "Real";
        QTest::newRow("only a longer tag") << "<title-x>X</title-x>" << QString();
        // &nbsp; becomes U+00A0, not a plain space, so it stays between Cam and 1.
        QTest::newRow("references decoded") << "<title>Tom &amp; Jerry&#39;s &#x43;am&nbsp;1</title>" << "Tom & Jerry's Cam\u00a01";
        QTest::newRow("closing tag with space") << "<title>A</title >" << "A";
        // Markup inside the title is kept as text, not stripped.
        QTest::newRow("tags inside stay") << "<title><b>B</b></title>" << "<b>B</b>";
    }

    void extractTitle()
    {
        QFETCH(QString, body);
        QFETCH(QString, title);
        const std::optional<QString> found = PXWebFingerprint::extractTitle(body);
        if (title.isNull())
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<QString>(title));
    }

    void titleIsCut()
    {
        // 300 characters are cut to 200.
        const QString body = QStringLiteral("<title>") + QString(300, QLatin1Char('t')) + QStringLiteral("</title>");
        QCOMPARE(PXWebFingerprint::extractTitle(body)->size(), 200);
    }

    void containsTerm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("found");
        // A term counts only when the characters on both sides of it are neither letters nor
        // digits.
        QTest::newRow("word") << "axis camera" << "axis" << true;
        QTest::newRow("inside a word") << "taxis and maxis" << "axis" << false;
        // The hit inside taxis must not end the search; the later standalone axis is still found.
        QTest::newRow("second occurrence is a word") << "taxis axis" << "axis" << true;
        QTest::newRow("punctuation bounds") << "(axis)" << "axis" << true;
        QTest::newRow("digits bind") << "axis2" << "axis" << false;
        // The underscore is no letter or digit, so it bounds the word like punctuation.
        QTest::newRow("underscore separates") << "axis_p3245" << "axis" << true;
        QTest::newRow("phrase") << "an ip camera." << "ip camera" << true;
        QTest::newRow("phrase inside words") << "zip cameras" << "ip camera" << false;
        // A term may hold a dot; the dot after www bounds routerlogin.net on the left.
        QTest::newRow("host name") << "go to www.routerlogin.net now" << "routerlogin.net" << true;
        // router is followed by the letter l, so it does not match inside routerlogin.
        QTest::newRow("router inside a longer word") << "routerlogin.net" << "router" << false;
        QTest::newRow("at the ends") << "gateway" << "gateway" << true;
    }

    void containsTerm()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(bool, found);
        QCOMPARE(PXWebFingerprint::containsTerm(text, term), found);
    }

    void analyse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<QStringList>("cameraTerms");
        QTest::addColumn<QStringList>("networkTerms");
        // Vendor names are found in the title and reported in lower case.
        QTest::newRow("vendor in the title") << QByteArray("<title> Hikvision </title>") << "" << ""
                                             << QStringList{"hikvision"} << QStringList{};
        // Dahua appears only in the body, where vendor names are not looked for.
        QTest::newRow("vendor only in the body") << QByteArray("<title>Login</title>Made by Dahua") << "" << ""
                                                 << QStringList{} << QStringList{};
        // Phrases such as ip camera are searched in the body too, in any case.
        QTest::newRow("phrase anywhere, any case") << QByteArray("<p>Your IP CAMERA is ready</p>") << "" << ""
                                                   << QStringList{"ip camera"} << QStringList{};
        // The server header and the certificate common name are searched for vendors as well; the
        // list still has axis before reolink.
        QTest::newRow("vendor in server header and certificate")
            << QByteArray("hello") << "Reolink-Web/1" << "axis-p1465.local" << QStringList{"axis", "reolink"} << QStringList{};
        QTest::newRow("no vendor inside words") << QByteArray("<title>Taxis dispatch</title>") << "" << ""
                                                << QStringList{} << QStringList{};
        // The page says Router, Access Point, gateway, yet the result follows the order router,
        // gateway, access point.
        QTest::newRow("network equipment") << QByteArray("<title>Wireless Router</title>Access Point settings, gateway")
                                           << "" << "" << QStringList{} << QStringList{"router", "gateway", "access point"};
        // Vendors come before phrases, each group in its own fixed order, so foscam precedes wyze
        // although the title names Wyze first.
        QTest::newRow("vendors then phrases, table order")
            << QByteArray("<title>Wyze Foscam</title>network camera ONVIF ip camera") << "" << ""
            << QStringList{"foscam", "wyze", "ip camera", "network camera", "onvif"} << QStringList{};
        // A body that is not valid UTF-8 gives no terms at all, even from a readable title.
        QTest::newRow("body not UTF-8") << QByteArray("<title>Axis</title>ip camera \xff") << "" << ""
                                        << QStringList{} << QStringList{};
        // The server header is still searched when the body cannot be read.
        QTest::newRow("body not UTF-8, identity still searched") << QByteArray("\xff") << "hikvision" << ""
                                                                 << QStringList{"hikvision"} << QStringList{};
    }

    void analyse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, server);
        QFETCH(QString, commonName);
        QFETCH(QStringList, cameraTerms);
        QFETCH(QStringList, networkTerms);
        DataLoaderResult outcome = page(body);
        if (!server.isEmpty())
            outcome.headers.insert(QStringLiteral("server"), server);
        if (!commonName.isEmpty())
            outcome.tlsCommonName = commonName;
        const std::optional<PXWebFingerprintResult> result = PXWebFingerprint::analyse(outcome);
        QVERIFY(result);
        QCOMPARE(result->cameraTerms, cameraTerms);
        QCOMPARE(result->networkTerms, networkTerms);
        // The result drops the body bytes but keeps the status code.
        QVERIFY(!result->response.data);
        QCOMPARE(result->response.statusCode, outcome.statusCode);
    }

    void whatCountsAsAnAnswer()
    {
        DataLoaderResult failed;
        failed.url = QUrl(QStringLiteral("https://10.0.0.5:443/"));
        failed.errorDescription = QStringLiteral("Connection refused");
        // A failed fetch with no TLS identity is not an answer at all.
        QVERIFY(!PXWebFingerprint::analyse(failed));

        // The handshake named the device, but no HTTP answer followed.
        failed.tlsCommonName = QStringLiteral("Hikvision");
        const std::optional<PXWebFingerprintResult> result = PXWebFingerprint::analyse(failed);
        QVERIFY(result);
        // No status code and no title, yet the common name alone yields a camera term.
        QVERIFY(!result->response.statusCode);
        QVERIFY(!result->title);
        QCOMPARE(result->cameraTerms, QStringList{QStringLiteral("hikvision")});
    }

    void endpointUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("url"); // empty: none
        // The port is always written, even the scheme default 80.
        QTest::newRow("IPv4, default port written") << "10.0.0.5" << "http" << 80 << "http://10.0.0.5:80/";
        QTest::newRow("https") << "10.0.0.5" << "https" << 8443 << "https://10.0.0.5:8443/";
        QTest::newRow("IPv6 bracketed") << "fd00::5" << "http" << 8080 << "http://[fd00::5]:8080/";
        // The zone separator % is percent-encoded as %25 in the fully encoded form.
        QTest::newRow("IPv6 with zone") << "fe80::1%eth0" << "https" << 443 << "https://[fe80::1%25eth0]:443/";
        // An already bracketed host is not bracketed twice.
        QTest::newRow("already bracketed") << "[fd00::5]" << "http" << 80 << "http://[fd00::5]:80/";
        QTest::newRow("name") << "camera.local" << "http" << 80 << "http://camera.local:80/";
        // An empty host and a port above 65535 both give no URL.
        QTest::newRow("empty host") << "" << "http" << 80 << "";
        QTest::newRow("bad port") << "10.0.0.5" << "http" << 70000 << "";
    }

    void endpointUrl()
    {
        QFETCH(QString, host);
        QFETCH(QString, scheme);
        QFETCH(int, port);
        QFETCH(QString, url);
        const std::optional<QUrl> made = PXWebFingerprint::endpointUrl(host, {scheme, port});
        if (url.isEmpty()) {
            QVERIFY(!made);
            return;
        }
        QVERIFY(made);
        // FullyEncoded is used so the %25 of a zone id shows in the compared string.
        QCOMPARE(made->toString(QUrl::FullyEncoded), url);
    }

    void mergeAndSort()
    {
        // Collected in completion order: the first of each page survives.
        const QList<PXWebFingerprintResult> collected{
            resultAt(QStringLiteral("https://10.0.0.5/"), QStringLiteral("first https")),
            resultAt(QStringLiteral("http://10.0.0.5:8080/"), QStringLiteral("8080")),
            resultAt(QStringLiteral("https://10.0.0.5:443/"), QStringLiteral("second https")),
            resultAt(QStringLiteral("http://10.0.0.5:80/"), QStringLiteral("first http")),
            resultAt(QStringLiteral("http://10.0.0.5/"), QStringLiteral("second http")),
            resultAt(QString(), QStringLiteral("no url a")),
            resultAt(QString(), QStringLiteral("no url b")),
        };
        const QList<PXWebFingerprintResult> merged = PXWebFingerprint::mergeAndSort(collected);
        QStringList titles;
        for (const PXWebFingerprintResult &r : merged)
            titles.append(*r.title);
        QCOMPARE(titles.size(), 5);
        // Addressed results follow the three without a URL: http before https, and by port within
        // http, 80 then 8080.
        QCOMPARE(titles.mid(2), (QStringList{QStringLiteral("first http"), QStringLiteral("8080"), QStringLiteral("first https")}));
        // The two results without a URL are not merged with each other and may come in either
        // order.
        QVERIFY(titles.mid(0, 2).contains(QStringLiteral("no url a")));
        QVERIFY(titles.mid(0, 2).contains(QStringLiteral("no url b")));
    }

    void largeHostilePageIsQuick()
    {
        // About 48 bytes repeated up to 256 KiB: unclosed title tags, near-miss tag names, terms
        // inside words, a cut character reference and a cut phrase, each a near miss for one of
        // the searches.
        QByteArray body = "<title>";
        while (body.size() < 262144)
            body += "<title <titlex axis taxis &#x4 &amp; ip camer ";
        QElapsedTimer timer;
        timer.start();
        const std::optional<PXWebFingerprintResult> result = PXWebFingerprint::analyse(page(body));
        QVERIFY(result);
        // The whole analysis must finish within one second; the message reports the time taken.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(tst_PXWebFingerprintAnalysis)
#include "tst_PXWebFingerprintAnalysis.moc"
