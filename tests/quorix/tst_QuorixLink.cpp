/*
 * Checks QuorixLink, a strict parser for absolute link text. parse returns nothing unless the
 * whole string is a well-formed absolute reference. A parsed link keeps the original text and
 * exposes its parts as optionals, so a missing part and an empty part stay distinct. queryItems
 * splits and percent-decodes the query into name and optional value pairs.
 */
#include "QuorixCore/QuorixLink.h"

#include <QTest>

// What counts as a link that parses, and the components read from it.
class tst_QuorixLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void components();
    void queryItems_data();
    void queryItems();
};

// Accepted rows include custom schemes, mailto with no authority, an upper-case scheme, a port, a
// bracketed IPv6 host, user info, valid escapes and sub-delimiters.
void tst_QuorixLink::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::newRow("https") << "https://example.com/a/b?c=d#e" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("custom scheme") << "itms-beta://beta.example/join" << true;
    QTest::newRow("mailto") << "mailto:support@example.com?subject=Hi%20there" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://EXAMPLE.COM" << true;
    QTest::newRow("port") << "https://example.com:8443/" << true;
    QTest::newRow("ipv6") << "https://[::1]:443/x" << true;
    QTest::newRow("user info") << "https://user:pw@example.com" << true;
    QTest::newRow("percent-encoded") << "https://example.com/%E2%82%AC" << true;
    QTest::newRow("sub-delimiters") << "https://example.com/a;b,c!d$e'f(g)h*i+j=k&l" << true;

    // Rejected rows need a scheme that starts with a letter and is followed by ":". They reject
    // blanks, control characters, NUL and non-ASCII text, malformed or cut-off percent escapes,
    // and quotes, angle brackets and backslashes. Also rejected are a second "#", brackets outside
    // an IPv6 host, a port with letters or above 65535, and more than one "@".
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no scheme") << "example.com/a" << false;
    QTest::newRow("relative path") << "/icon.png" << false;
    QTest::newRow("scheme only separator") << ":foo" << false;
    QTest::newRow("scheme starts with digit") << "1http://example.com" << false;
    QTest::newRow("blank") << "https://example.com/a b" << false;
    QTest::newRow("leading blank") << " https://example.com" << false;
    QTest::newRow("trailing line break") << "https://example.com\n" << false;
    QTest::newRow("non-ascii") << QStringLiteral("https://example.com/\u20ac") << false;
    QTest::newRow("bad percent") << "https://example.com/%zz" << false;
    QTest::newRow("cut percent") << "https://example.com/%4" << false;
    QTest::newRow("quote") << "https://example.com/\"x\"" << false;
    QTest::newRow("angle bracket") << "https://example.com/<script>" << false;
    QTest::newRow("backslash") << "https://example.com\\@evil.example" << false;
    QTest::newRow("two hashes") << "https://example.com/#a#b" << false;
    QTest::newRow("bracket in path") << "https://example.com/[x]" << false;
    QTest::newRow("bad ipv6") << "https://[not:an:address]/" << false;
    QTest::newRow("port letters") << "https://example.com:8o/" << false;
    QTest::newRow("port too large") << "https://example.com:65536/" << false;
    QTest::newRow("two at signs") << "https://a@b@example.com/" << false;
    QTest::newRow("nul") << QStringLiteral("https://example.com/") + QChar(0) << false;
}

void tst_QuorixLink::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    const std::optional<QuorixLink> link = QuorixLink::parse(text);
    QCOMPARE(link.has_value(), parses);
    // The stored text must equal the input byte for byte, and any accepted text must also give a
    // valid QUrl.
    if (link) {
        QCOMPARE(link->text(), text);
        QVERIFY2(link->url().isValid(), qPrintable(link->url().errorString()));
    }
}

void tst_QuorixLink::components()
{
    // Components are returned without case folding: the host stays "Example.COM". The port stays
    // text, and the path starts at the first "/" after the authority.
    const QuorixLink full = *QuorixLink::parse(QStringLiteral("https://u:p@Example.COM:8443/a/b?x=1#frag"));
    QCOMPARE(full.scheme(), QStringLiteral("https"));
    QCOMPARE(full.userInfo(), std::optional(QStringLiteral("u:p")));
    QCOMPARE(full.host(), std::optional(QStringLiteral("Example.COM")));
    QCOMPARE(full.port(), std::optional(QStringLiteral("8443")));
    QCOMPARE(full.path(), QStringLiteral("/a/b"));
    QCOMPARE(full.query(), std::optional(QStringLiteral("x=1")));
    QCOMPARE(full.fragment(), std::optional(QStringLiteral("frag")));

    // With no "/" after the host, the path is an empty string rather than "/", and every optional
    // component is absent.
    const QuorixLink bare = *QuorixLink::parse(QStringLiteral("https://example.com"));
    QVERIFY(!bare.userInfo());
    QVERIFY(!bare.port());
    QVERIFY(!bare.query());
    QVERIFY(!bare.fragment());
    QCOMPARE(bare.path(), QString());

    // Present but empty is still present.
    const QuorixLink empties = *QuorixLink::parse(QStringLiteral("https://@example.com:/?#"));
    QCOMPARE(empties.userInfo(), std::optional(QString()));
    QCOMPARE(empties.port(), std::optional(QString()));
    QCOMPARE(empties.query(), std::optional(QString()));
    QCOMPARE(empties.fragment(), std::optional(QString()));

    // Without "//" there is no host, and everything after the scheme's colon is the path.
    const QuorixLink noAuthority = *QuorixLink::parse(QStringLiteral("mailto:a@example.com"));
    QVERIFY(!noAuthority.host());
    QCOMPARE(noAuthority.path(), QStringLiteral("a@example.com"));

    // Equality compares the exact text, so a scheme differing only in case makes two links
    // unequal.
    QCOMPARE(*QuorixLink::parse(QStringLiteral("https://a")), *QuorixLink::parse(QStringLiteral("https://a")));
    QVERIFY(*QuorixLink::parse(QStringLiteral("https://a")) != *QuorixLink::parse(QStringLiteral("HTTPS://a")));
}

void tst_QuorixLink::queryItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values"); // "<none>" for an item without "="
    QTest::newRow("none") << "https://a/" << QStringList() << QStringList();
    QTest::newRow("empty query") << "https://a/?" << QStringList() << QStringList();
    QTest::newRow("two") << "https://a/?x=1&y=2" << QStringList{"x", "y"} << QStringList{"1", "2"};
    QTest::newRow("no value") << "https://a/?flag" << QStringList{"flag"} << QStringList{"<none>"};
    QTest::newRow("empty value") << "https://a/?x=" << QStringList{"x"} << QStringList{""};
    QTest::newRow("first equals splits") << "https://a/?x=1=2" << QStringList{"x"} << QStringList{"1=2"};
    // Names and values are percent-decoded, but "+" is not turned into a blank: "a%20b%2Bc+d"
    // gives "a b+c+d". An empty piece between "&&" still gives an item with an empty name and no
    // value.
    QTest::newRow("decoded") << "https://a/?n%61me=a%20b%2Bc+d" << QStringList{"name"} << QStringList{"a b+c+d"};
    QTest::newRow("empty piece") << "https://a/?x=1&&y" << QStringList{"x", "", "y"} << QStringList{"1", "<none>", "<none>"};
}

void tst_QuorixLink::queryItems()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    const QList<QuorixLink::QueryItem> items = QuorixLink::parse(text)->queryItems();
    QStringList gotNames;
    QStringList gotValues;
    for (const QuorixLink::QueryItem &item : items) {
        gotNames.append(item.name);
        gotValues.append(item.value.value_or(QStringLiteral("<none>")));
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotValues, values);
}

QTEST_GUILESS_MAIN(tst_QuorixLink)
#include "tst_QuorixLink.moc"
