/*
 * Data-driven tests of PXUpdateFeed's static helpers: turning a JSON feed body into an Item,
 * ordering dotted version strings, deciding whether a feed item is newer than the running release,
 * and vetting the feed's own address. Each test slot has a matching _data slot. QTest runs the
 * rows one by one, and the test fetches the row's columns and checks one static call against them.
 * No object is shared between rows, so rows and slots can run in any order.
 */
#include "Pexora/app/PXUpdateFeed.h"

#include <QTest>

class tst_PXUpdateFeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void compareVersions_data();
    void compareVersions();
    void isNewer_data();
    void isNewer();
    void feedAddress_data();
    void feedAddress();
};

void tst_PXUpdateFeed::parse_data()
{
    // Rows that should fail leave version and build empty; the test only checks those columns for
    // accepted bodies.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");

    QTest::newRow("complete") << QByteArray(R"({"version":"1.2.0","build":"57","page":"https://example.com/apps/pexora"})")
                              << true << "1.2.0" << "57";
    // A missing build key is still a valid feed; the build then reads back as an empty string.
    QTest::newRow("without build") << QByteArray(R"({"version":"2","page":"https://example.com/x"})") << true << "2"
                                   << "";
    QTest::newRow("not an object") << QByteArray(R"(["1.0"])") << false << "" << "";
    QTest::newRow("not JSON") << QByteArray("<rss/>") << false << "" << "";
    QTest::newRow("version missing") << QByteArray(R"({"page":"https://example.com/x"})") << false << "" << "";
    // A version is accepted only as a string of dot-separated numbers: a letter suffix, a JSON
    // number or five parts are all refused, while three parts pass.
    QTest::newRow("version with letters") << QByteArray(R"({"version":"1.2b","page":"https://example.com/x"})")
                                          << false << "" << "";
    QTest::newRow("version a number") << QByteArray(R"({"version":1.2,"page":"https://example.com/x"})") << false
                                      << "" << "";
    QTest::newRow("too many components") << QByteArray(R"({"version":"1.2.3.4.5","page":"https://example.com/x"})")
                                         << false << "" << "";
    // The build must be digits as well.
    QTest::newRow("build with letters")
        << QByteArray(R"({"version":"1.0","build":"5a","page":"https://example.com/x"})") << false << "" << "";
    QTest::newRow("page missing") << QByteArray(R"({"version":"1.0"})") << false << "" << "";
    // The page goes to the browser: only a secure web address is handed on.
    QTest::newRow("page over http") << QByteArray(R"({"version":"1.0","page":"http://example.com/x"})") << false
                                    << "" << "";
    // Other schemes and an https address without a host are refused just as plain http is.
    QTest::newRow("page a file") << QByteArray(R"({"version":"1.0","page":"file:///etc/passwd"})") << false << ""
                                 << "";
    QTest::newRow("page a script") << QByteArray(R"x({"version":"1.0","page":"javascript:alert(1)"})x") << false << ""
                                   << "";
    QTest::newRow("page without host") << QByteArray(R"({"version":"1.0","page":"https:///x"})") << false << ""
                                       << "";
    // The body is otherwise a valid feed, so the 70 KiB pad alone must make parse refuse it.
    QTest::newRow("too large") << QByteArray(R"({"version":"1.0","page":"https://example.com/x","pad":")")
                                          + QByteArray(70 * 1024, 'a') + QByteArray(R"("})")
                               << false << "" << "";
}

void tst_PXUpdateFeed::parse()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QString error;
    // parse returns an empty optional on failure and writes the reason through the error pointer.
    const std::optional<PXUpdateFeed::Item> item = PXUpdateFeed::parse(json, &error);
    QCOMPARE(item.has_value(), valid);
    // Failing rows only require that some reason was given, not its wording.
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(item->version, "version");
    QTEST(item->build, "build");
    // Each accepted row must come back with an https download page, matching the rows that refuse
    // every other scheme.
    QCOMPARE(item->downloadPage.scheme(), QStringLiteral("https"));
}

void tst_PXUpdateFeed::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // order is -1, 0 or 1, like a three-way comparison of a against b.
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "1.2.0" << "1.2.0" << 0;
    QTest::newRow("missing components are 0") << "1.2" << "1.2.0" << 0;
    // Components compare as numbers: 10 > 9, although the text "1.10" sorts before "1.9".
    QTest::newRow("numeric, not textual") << "1.10" << "1.9" << 1;
    QTest::newRow("major decides") << "2.0" << "1.99.99" << 1;
    QTest::newRow("older") << "1.0.1" << "1.0.2" << -1;
    QTest::newRow("leading zeros") << "1.02" << "1.2" << 0;
    // A string that is not a version sorts before any valid one, and two such strings compare
    // equal.
    QTest::newRow("invalid sorts first") << "x" << "0.0.1" << -1;
    QTest::newRow("both invalid") << "x" << "" << 0;
}

void tst_PXUpdateFeed::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(PXUpdateFeed::compareVersions(a, b), order);
    // Swapping the arguments must negate the result, so each row checks both directions, and equal
    // rows must give 0 both ways.
    QCOMPARE(PXUpdateFeed::compareVersions(b, a), -order);
}

void tst_PXUpdateFeed::isNewer_data()
{
    QTest::addColumn<QString>("feedVersion");
    QTest::addColumn<QString>("feedBuild");
    QTest::addColumn<QString>("currentVersion");
    QTest::addColumn<QString>("currentBuild");
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer version") << "1.1.0" << "" << "1.0.0" << "1" << true;
    // The build decides only when the versions are equal, and an empty feed build or an empty
    // current build never counts as newer.
    QTest::newRow("same version, no build") << "1.0.0" << "" << "1.0.0" << "1" << false;
    QTest::newRow("same version, newer build") << "1.0.0" << "7" << "1.0.0" << "6" << true;
    QTest::newRow("same version, same build") << "1.0.0" << "6" << "1.0.0" << "6" << false;
    // A lower version is not newer whatever its build.
    QTest::newRow("older version, newer build") << "0.9" << "99" << "1.0" << "1" << false;
    QTest::newRow("current build unknown") << "1.0" << "9" << "1.0" << "" << false;
}

void tst_PXUpdateFeed::isNewer()
{
    QFETCH(QString, feedVersion);
    QFETCH(QString, feedBuild);
    QFETCH(QString, currentVersion);
    QFETCH(QString, currentBuild);
    // The page is fixed; only versions and builds vary between rows.
    const PXUpdateFeed::Item item{feedVersion, feedBuild, QUrl(QStringLiteral("https://example.com/x"))};
    QTEST(PXUpdateFeed::isNewer(item, currentVersion, currentBuild), "newer");
}

void tst_PXUpdateFeed::feedAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptable");
    // Any https address is accepted; plain http only on a numeric loopback address, IPv4 or IPv6.
    QTest::newRow("https") << "https://example.com/pexora/feed.json" << true;
    QTest::newRow("http elsewhere") << "http://example.com/feed.json" << false;
    QTest::newRow("http on loopback") << "http://127.0.0.1:8080/feed.json" << true;
    QTest::newRow("http on loopback v6") << "http://[::1]:8080/feed.json" << true;
    // The name localhost is refused over http even though it names the same machine.
    QTest::newRow("http by name") << "http://localhost/feed.json" << false;
    QTest::newRow("file") << "file:///tmp/feed.json" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_PXUpdateFeed::feedAddress()
{
    QFETCH(QString, url);
    QTEST(PXUpdateFeed::isAcceptableFeedURL(QUrl(url)), "acceptable");
}

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_PXUpdateFeed)
#include "tst_PXUpdateFeed.moc"
