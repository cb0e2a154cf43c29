// The detail screen's rules apart from drawing: how device text is cleaned, addresses written
// into URLs, ports named, services given symbols, web results turned into card states, identity
// rows chosen, and the port lists and their merge.
#include "Pexora/detail/EvidenceCard.h"
#include "Pexora/detail/HeroCard.h"
#include "Pexora/detail/IdentityCard.h"
#include "Pexora/detail/OpenPortRow.h"
#include "Pexora/detail/OpenPortsListView.h"
#include "Pexora/detail/PXCodeBlock.h"
#include "Pexora/detail/PXEndpointAddress.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/detail/PXPortScan.h"
#include "Pexora/detail/ServiceListModel.h"
#include "Pexora/detail/ServiceRow.h"
#include "Pexora/detail/WebEndpointCard.h"
#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/ui/PXTheme.h"

#include "PXDetailScenes.h"
#include "PXDetailTestItem.h"

#include <QTest>

using State = WebEndpointCard::State;

namespace {

// The entry's range covers only this one port: entry(80, "Web") gives {{80, 80}, "Web"}.
KnownPortEntry entry(int port, const QString &desc)
{
    return KnownPortEntry{{port, port}, desc};
}

// A result for a request that was answered: it has a status code and an optional body, and no
// error description.
DataLoader::Result ok(int status, QByteArray body = {})
{
    DataLoader::Result r;
    r.statusCode = status;
    r.data = body;
    return r;
}

// A result that has only an error description and no status code, as for a connection that never
// got an answer.
DataLoader::Result failed(const QString &why)
{
    DataLoader::Result r;
    r.errorDescription = why;
    return r;
}

} // namespace

// These optional types are used as QTest columns, so they must be registered as metatypes for
// addColumn and QFETCH to accept them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<DataLoader::Result>)

class tst_PXDetailRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // PXDisplayText::line turns every kind of break into a single space: CR LF, lone CR, LF, NEL,
    // U+2028 and tab. Other C0 and C1 controls, bidi marks, overrides and isolates are removed.
    // Emoji survive.
    void plainLine_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QStringLiteral("Hall Camera") << QStringLiteral("Hall Camera");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a b c d");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a b");
        // Only the ESC character itself is removed; the rest of each escape sequence stays as
        // visible text.
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[31mred\x1b[0m") << QStringLiteral("[31mred[0m");
        // The explicit length of 5 keeps the NUL inside the string. Without it, fromUtf16 would
        // stop reading at the NUL.
        QTest::newRow("NUL and DEL") << QString::fromUtf16(u"a\u0000b\u007fc", 5) << QStringLiteral("abc");
        QTest::newRow("C1 control") << QString::fromUtf16(u"a\u0090b") << QStringLiteral("ab");
        QTest::newRow("next line is a break") << QString::fromUtf16(u"a\u0085b") << QStringLiteral("a b");
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"photo\u202Egpj.exe") << QStringLiteral("photogpj.exe");
        QTest::newRow("isolates and marks")
            << QString::fromUtf16(u"\u2066a\u2069\u200Eb\u200F\u061Cc") << QStringLiteral("abc");
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << QStringLiteral("a b");
        QTest::newRow("emoji kept") << QString::fromUtf16(u"cam \U0001F4F7") << QString::fromUtf16(u"cam \U0001F4F7");
        // An unpaired high surrogate is replaced with U+FFFD rather than removed.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QString(QChar(0xFFFD));
    }

    void plainLine()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PXDisplayText::line(in), out);
    }

    // block keeps the line structure. CR LF and lone CR each become one \n, and a tab becomes four
    // spaces. The same marks and controls as in line are removed, here U+202D and BEL.
    void plainBlock()
    {
        QCOMPARE(PXDisplayText::block(QStringLiteral("a\r\nb\rc\n\td")), QStringLiteral("a\nb\nc\n    d"));
        QCOMPARE(PXDisplayText::block(QString::fromUtf16(u"x\u202Dy\u0007z")), QStringLiteral("xyz"));
    }

    // IPv6 addresses get brackets exactly once, even when already bracketed. A missing address
    // gives an em dash before the port and a URL with no host. An address carrying a path, a user
    // or a port gives no URL at all.
    void endpointAddress_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("url");
        QTest::newRow("IPv4") << std::optional(QStringLiteral("192.168.1.20")) << QStringLiteral("192.168.1.20:80")
                              << QStringLiteral("http://192.168.1.20");
        QTest::newRow("IPv6") << std::optional(QStringLiteral("fd77::20")) << QStringLiteral("[fd77::20]:80")
                              << QStringLiteral("http://[fd77::20]");
        QTest::newRow("IPv6 bracketed") << std::optional(QStringLiteral("[fd77::20]")) << QStringLiteral("[fd77::20]:80")
                                        << QStringLiteral("http://[fd77::20]");
        QTest::newRow("name") << std::optional(QStringLiteral("cam.local")) << QStringLiteral("cam.local:80")
                              << QStringLiteral("http://cam.local");
        QTest::newRow("none") << std::optional<QString>() << QStringLiteral("\u2014:80") << QStringLiteral("http://");
        QTest::newRow("a path smuggled in") << std::optional(QStringLiteral("10.0.0.5/admin")) << QString() << QString();
        QTest::newRow("a user smuggled in") << std::optional(QStringLiteral("evil@10.0.0.5")) << QString() << QString();
        QTest::newRow("a port smuggled in") << std::optional(QStringLiteral("10.0.0.5:81")) << QString() << QString();
    }

    void endpointAddress()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(QString, endpoint);
        QFETCH(QString, url);
        // endpointText is checked only for rows that give an expected endpoint; the three rejected
        // addresses have none.
        if (!endpoint.isEmpty())
            QCOMPARE(PXEndpointAddress::endpointText(address, 80), endpoint);
        // rootURL returns nullopt for rejected addresses. Comparing toString also fixes the form
        // of the result, e.g. no trailing slash after the host.
        const std::optional<QUrl> made = PXEndpointAddress::rootURL(QStringLiteral("http"), address);
        if (url.isEmpty()) {
            QVERIFY(!made);
        } else {
            QVERIFY(made);
            QCOMPARE(made->toString(), url);
        }
    }

    // The key is the address, a colon and the port. With no address the host part is simply empty,
    // giving ":80".
    void webTaskKeys()
    {
        QCOMPARE(PXScannerDetailModel::webTaskKey(QStringLiteral("192.168.1.20"), 80), QStringLiteral("192.168.1.20:80"));
        QCOMPARE(PXScannerDetailModel::webTaskKey(QStringLiteral("192.168.1.20"), 443), QStringLiteral("192.168.1.20:443"));
        QCOMPARE(PXScannerDetailModel::webTaskKey(std::nullopt, 80), QStringLiteral(":80"));
    }

    // A description splits at its first ". " into title and detail, and with no ". " the whole
    // text is the title. An empty description and a missing entry both show "Unknown service".
    // Only the missing entry greys the title and says "unknown service" in the spoken label; the
    // empty one leaves the label ending in ", ".
    void portRow_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail"); // empty: none
        QTest::addColumn<bool>("whiteTitle");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("two sentences") << 80 << true << QStringLiteral("Web server (HTTP). Also used by proxies")
                                       << QStringLiteral("Web server (HTTP)") << QStringLiteral("Also used by proxies") << true
                                       << QStringLiteral("Port 80, Web server (HTTP). Also used by proxies");
        QTest::newRow("no full stop and space") << 554 << true << QStringLiteral("RTSP v1.0.") << QStringLiteral("RTSP v1.0.")
                                                << QString() << true << QStringLiteral("Port 554, RTSP v1.0.");
        QTest::newRow("empty description") << 9999 << true << QString() << QStringLiteral("Unknown service") << QString()
                                           << true << QStringLiteral("Port 9999, ");
        QTest::newRow("no entry") << 45000 << false << QString() << QStringLiteral("Unknown service") << QString() << false
                                  << QStringLiteral("Port 45000, unknown service");
        QTest::newRow("rest keeps later stops") << 1 << true << QStringLiteral("A. B. C") << QStringLiteral("A")
                                                << QStringLiteral("B. C") << true << QStringLiteral("Port 1, A. B. C");
    }

    void portRow()
    {
        QFETCH(int, port);
        QFETCH(bool, named);
        QFETCH(QString, desc);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, whiteTitle);
        QFETCH(QString, accessible);
        // Whether an entry exists is chosen by the named column, so the same port numbers can test
        // both named and unnamed ports.
        const OpenPort open{port, named ? std::optional(entry(port, desc)) : std::nullopt};
        QCOMPARE(OpenPortRow::title(open), title);
        // An empty detail column means the row must have no detail line at all, not an empty one.
        QCOMPARE(OpenPortRow::detail(open), detail.isEmpty() ? std::nullopt : std::optional(detail));
        QCOMPARE(OpenPortRow::titleColor(open), whiteTitle ? PXTheme::white : PXTheme::textSecondary);
        QCOMPARE(OpenPortRow::accessibleLabel(open), accessible);
    }

    // Port numbers are written without group separators in every locale; German would otherwise
    // write 37777 as 37.777.
    void portNumbersAndColours()
    {
        // The default locale stays changed after this test. It is set to US English before the
        // next check, and later tests run under that locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(OpenPortRow::portText(37777), QStringLiteral("37777"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(OpenPortRow::portText(49152), QStringLiteral("49152"));
        for (int p : {554, 8554, 10554})
            QCOMPARE(OpenPortRow::portColor(p), PXTheme::orange);
        for (int p : {80, 555, 7070})
            QCOMPARE(OpenPortRow::portColor(p), PXTheme::accent);
        // percentText takes a fraction of one and rounds it to a whole percent: 0.4163 gives 42%,
        // and 1 gives 100%.
        QCOMPARE(OpenPortsListView::percentText(0.4163, QLocale(QLocale::English)), QStringLiteral("42%"));
        QCOMPARE(OpenPortsListView::percentText(1, QLocale(QLocale::English)), QStringLiteral("100%"));
    }

    // The quick list holds 34 ports and ends in 10554, 37777, 34567, 49152, in that order and
    // unsorted. The extended list holds 1789 ports, sorted and unique, all between 1 and 49152 and
    // none already in the quick list.
    void portLists()
    {
        const QList<int> &quick = PXPortScan::quickProbePorts();
        QCOMPARE(quick.size(), 34);
        QCOMPARE(quick.mid(30), (QList<int>{10554, 37777, 34567, 49152}));
        const QList<int> extended = PXPortScan::extendedProbePorts();
        QCOMPARE(extended.size(), 1789);
        QVERIFY(std::is_sorted(extended.begin(), extended.end()));
        QCOMPARE(QSet<int>(extended.begin(), extended.end()).size(), extended.size());
        for (int p : quick)
            QVERIFY(!extended.contains(p));
        QVERIFY(extended.front() >= 1 && extended.back() <= 49152);
        // Each checked stride matches the port count divided by 200, rounded down, with a minimum
        // of 1. For example, 1789 / 200 = 8.9 gives 8, and 199 gives 1.
        QCOMPARE(PXPortScan::progressStride(34), 1);
        QCOMPARE(PXPortScan::progressStride(199), 1);
        QCOMPARE(PXPortScan::progressStride(200), 1);
        QCOMPARE(PXPortScan::progressStride(400), 2);
        QCOMPARE(PXPortScan::progressStride(1789), 8);
    }

    // With true, the new list replaces the old one, sorted by port: {a} and {c, b} give {22,
    // 3306}, and an empty new list leaves nothing. With false, the lists are joined and sorted by
    // port, and a port already present keeps its old entry, so 80 stays "old".
    void portMerge()
    {
        const OpenPort a{80, entry(80, QStringLiteral("old"))};
        const OpenPort a2{80, entry(80, QStringLiteral("new"))};
        const OpenPort b{22, std::nullopt};
        const OpenPort c{3306, entry(3306, QStringLiteral("MySQL"))};
        QCOMPARE(PXPortScan::merge({a}, {c, b}, true), (OpenPortList{b, c}));
        QCOMPARE(PXPortScan::merge({a, c}, {a2, b}, false), (OpenPortList{b, a, c}));
        QCOMPARE(PXPortScan::merge({a}, {}, true), OpenPortList());
    }

    // The symbol depends on the service type, ignoring case, so "_AXIS-VIDEO" gets the same video
    // symbol as rtsp. A type that matches none of the rules gets the dotted-triangle symbol.
    void serviceSymbols_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("ipps") << QStringLiteral("_ipps._tcp.") << QStringLiteral("printer.fill");
        QTest::newRow("https") << QStringLiteral("_https._tcp.") << QStringLiteral("globe");
        QTest::newRow("airplay") << QStringLiteral("_airplay._tcp.") << QStringLiteral("tv.fill");
        QTest::newRow("rtsp") << QStringLiteral("_rtsp._tcp.") << QStringLiteral("video.fill");
        QTest::newRow("upper case") << QStringLiteral("_AXIS-VIDEO._tcp.") << QStringLiteral("video.fill");
        QTest::newRow("afp") << QStringLiteral("_afpovertcp._tcp.") << QStringLiteral("externaldrive.fill");
        QTest::newRow("sftp") << QStringLiteral("_sftp-ssh._tcp.") << QStringLiteral("terminal.fill");
        QTest::newRow("matter") << QStringLiteral("_matter._tcp.") << QStringLiteral("house.fill");
        QTest::newRow("other") << QStringLiteral("_companion-link._tcp.")
                               << QStringLiteral("point.3.connected.trianglepath.dotted");
    }

    void serviceSymbols()
    {
        QFETCH(QString, type);
        QFETCH(QString, symbol);
        QCOMPARE(ServiceRow::symbolForType(type), symbol);
    }

    // typeTag drops a trailing dot only when one is there. fullName joins name, type and domain
    // with dots and keeps the domain's own trailing dot. hostAndPort shows an em dash for a
    // missing host and leaves out port 0.
    void serviceTexts()
    {
        QCOMPARE(ServiceRow::typeTag(QStringLiteral("_http._tcp.")), QStringLiteral("_http._tcp"));
        QCOMPARE(ServiceRow::typeTag(QStringLiteral("_http._tcp")), QStringLiteral("_http._tcp"));
        QCOMPARE(ServiceRow::fullName(QStringLiteral("Cam"), QStringLiteral("_rtsp._tcp."), QStringLiteral("local.")),
                 QStringLiteral("Cam._rtsp._tcp.local."));
        QCOMPARE(ServiceRow::hostAndPort(std::nullopt, 0), QStringLiteral("\u2014"));
        QCOMPARE(ServiceRow::hostAndPort(std::nullopt, 554), QStringLiteral("\u2014:554"));
        QCOMPARE(ServiceRow::hostAndPort(QStringLiteral("cam.local."), 80), QStringLiteral("cam.local.:80"));
    }

    void serviceDeduplication()
    {
        // One printer seen at two addresses is listed once; the same name on another interface twice.
        const auto printer = PXDetailScenes::service(QStringLiteral("Printer"), QStringLiteral("_ipp._tcp."), {}, 631, {});
        // The extra argument 3 makes this service differ from the other two, which use the default
        // for that parameter. Services that differ only in that value both stay in the list.
        const auto other = PXDetailScenes::service(QStringLiteral("Printer"), QStringLiteral("_ipp._tcp."), {}, 631, {}, 3);
        const auto same = PXDetailScenes::service(QStringLiteral("Printer"), QStringLiteral("_ipp._tcp."), {}, 631, {});
        // unique keeps the first of each equal group, in input order. Here same and the second
        // printer equal printer and are dropped, leaving printer then other.
        QCOMPARE(ServiceListModel::unique({printer, same, other, printer}), (PXDiscoveryServiceList{printer, other}));
    }

    // Text counts as long with more than 8 lines or more than 480 characters. Eight newlines make
    // nine lines even though every line is empty.
    void codeBlockLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLong");
        const QString eight = QStringList(8, QStringLiteral("line")).join(QLatin1Char('\n'));
        QTest::newRow("8 lines") << eight << false;
        QTest::newRow("9 lines") << eight + QStringLiteral("\nline") << true;
        QTest::newRow("9 lines, empty ones count") << QString(8, QLatin1Char('\n')) << true;
        QTest::newRow("480 characters") << QString(480, QLatin1Char('x')) << false;
        QTest::newRow("481 characters") << QString(481, QLatin1Char('x')) << true;
        // 481 code units, but 241 characters as a reader counts them.
        QTest::newRow("combining marks") << QString::fromUtf16(u"e\u0301").repeated(240) + QLatin1Char('x') << false;
    }

    void codeBlockLength()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLong);
        QCOMPARE(PXCodeBlock::isLong(text), isLong);
    }

    // A load with no result yet shows a spinner and "Connecting to" the root URL. A status code
    // gives a pill tinted by class: 2xx green, 3xx accent, 4xx orange, 1xx and 5xx red. A result
    // with neither status nor error shows no pill. An earlier result stays visible while loading.
    // A failure, or no result at all, gives a slate "Unreachable" pill with a message. A missing
    // address wins over the result and shows no pill.
    void endpointStatus_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<std::optional<DataLoader::Result>>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("text");

        const std::optional<QString> addr(QStringLiteral("192.168.1.20"));
        // Enum values are stored as ints, so the table needs no metatypes for State's nested
        // enums.
        const int spinner = int(State::Status::spinner), pill = int(State::Status::pill), none = int(State::Status::none);
        const int connecting = int(State::Content::connecting), result = int(State::Content::result),
                  message = int(State::Content::message);
        QTest::newRow("waiting") << addr << true << std::optional<DataLoader::Result>() << spinner << QString() << QColor()
                                 << connecting << QStringLiteral("Connecting to http://192.168.1.20\u2026");
        QTest::newRow("waiting, IPv6") << std::optional(QStringLiteral("fd77::20")) << true
                                       << std::optional<DataLoader::Result>() << spinner << QString() << QColor()
                                       << connecting << QStringLiteral("Connecting to http://[fd77::20]\u2026");
        QTest::newRow("200") << addr << false << std::optional(ok(200)) << pill << QStringLiteral("200") << PXTheme::green
                             << result << QString();
        QTest::newRow("302") << addr << false << std::optional(ok(302)) << pill << QStringLiteral("302") << PXTheme::accent
                             << result << QString();
        QTest::newRow("404") << addr << false << std::optional(ok(404)) << pill << QStringLiteral("404") << PXTheme::orange
                             << result << QString();
        QTest::newRow("101") << addr << false << std::optional(ok(101)) << pill << QStringLiteral("101") << PXTheme::red
                             << result << QString();
        QTest::newRow("503") << addr << false << std::optional(ok(503)) << pill << QStringLiteral("503") << PXTheme::red
                             << result << QString();
        DataLoader::Result noStatus;
        QTest::newRow("no status, no error") << addr << false << std::optional(noStatus) << none << QString() << QColor()
                                             << result << QString();
        QTest::newRow("earlier result while loading") << addr << true << std::optional(ok(200)) << pill
                                                      << QStringLiteral("200") << PXTheme::green << result << QString();
        QTest::newRow("failed") << addr << false << std::optional(failed(QStringLiteral("Connection refused"))) << pill
                                << QStringLiteral("Unreachable") << PXTheme::slate << message
                                << QStringLiteral("Couldn\u2019t connect: Connection refused");
        QTest::newRow("refused by the loader") << addr << false << std::optional<DataLoader::Result>() << pill
                                               << QStringLiteral("Unreachable") << PXTheme::slate << message
                                               << QStringLiteral("Failed to load 192.168.1.20.");
        QTest::newRow("no address") << std::optional<QString>() << false
                                    << std::optional(failed(QStringLiteral("unsupported URL"))) << none << QString()
                                    << QColor() << message << QStringLiteral("No address available.");
    }

    void endpointStatus()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, loading);
        QFETCH(std::optional<DataLoader::Result>, result);
        QFETCH(int, status);
        QFETCH(QString, pill);
        QFETCH(QColor, tint);
        QFETCH(int, content);
        QFETCH(QString, text);
        // Every row runs as http on port 80, so the scheme tag is always "HTTP". Pill text and
        // tint are compared only when a pill is expected, and text only when the row gives one, so
        // result rows do not fix their text.
        const State s = WebEndpointCard::computeState(address, loading, result, QStringLiteral("http"), 80);
        QCOMPARE(s.schemeTag, QStringLiteral("HTTP"));
        QCOMPARE(int(s.status), status);
        if (status == int(State::Status::pill)) {
            QCOMPARE(s.pillText, pill);
            QCOMPARE(s.pillTint, tint);
        }
        QCOMPARE(int(s.content), content);
        if (!text.isEmpty())
            QCOMPARE(s.text, text);
    }

    void endpointResultBlocks()
    {
        const std::optional<QString> addr(QStringLiteral("192.168.1.20"));
        // The body is trimmed of surrounding white space and blank lines, leaving
        // "<html>hi</html>".
        DataLoader::Result r = ok(200, QByteArrayLiteral("  \n<html>hi</html>\n\n"));
        r.tlsCommonName = QStringLiteral("cam");
        r.tlsSubject = QStringLiteral("cam");
        // Server is kept and written with a capital S, while x-other is dropped.
        r.headers = {{QStringLiteral("server"), QStringLiteral("Boa")}, {QStringLiteral("x-other"), QStringLiteral("1")}};
        State s = WebEndpointCard::computeState(addr, false, r, QStringLiteral("https"), 443);
        // A common name equal to the subject is listed once.
        QCOMPARE(s.certificateNames, QStringList{QStringLiteral("cam")});
        QVERIFY(!s.certificateTrusted);
        QVERIFY(!s.showsNotTrusted); // trust unknown: the warning symbol, but no line
        QCOMPARE(s.headers, (QList<std::pair<QString, QString>>{{QStringLiteral("Server"), QStringLiteral("Boa")}}));
        QCOMPARE(s.body, QStringLiteral("<html>hi</html>"));
        QCOMPARE(s.noDataText, QStringLiteral("No HTTPS data available."));

        // When the subject differs from the common name, both are listed, common name first. An
        // explicit false for trust turns on the not-trusted line.
        r.tlsSubject = QStringLiteral("CN=cam, O=Acme");
        r.certificateTrusted = false;
        s = WebEndpointCard::computeState(addr, false, r, QStringLiteral("https"), 443);
        QCOMPARE(s.certificateNames, (QStringList{QStringLiteral("cam"), QStringLiteral("CN=cam, O=Acme")}));
        QVERIFY(s.showsNotTrusted);

        // Explicit trust sets the trusted flag and removes the not-trusted line.
        r.certificateTrusted = true;
        s = WebEndpointCard::computeState(addr, false, r, QStringLiteral("https"), 443);
        QVERIFY(s.certificateTrusted);
        QVERIFY(!s.showsNotTrusted);

        // A plain HTTP result lists no certificate names. Content-Type is kept with capitals while
        // location is dropped, and a result with no body gives no body block.
        DataLoader::Result plain = ok(200);
        plain.headers = {{QStringLiteral("content-type"), QStringLiteral("text/html")},
                         {QStringLiteral("location"), QStringLiteral("/x")}};
        s = WebEndpointCard::computeState(addr, false, plain, QStringLiteral("http"), 80);
        QVERIFY(s.certificateNames.isEmpty());
        QCOMPARE(s.headers, (QList<std::pair<QString, QString>>{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}));
        QVERIFY(!s.body);
    }

    // White-space-only, controls-only, invalid UTF-8 and empty data all give no text, and
    // direction overrides are removed. A broken multi-byte sequence at the very end is forgiven
    // only when truncated says the cap cut it: it is dropped, the trailing space is trimmed, and
    // "café" is left. Without the flag, the same bytes give no text.
    void bodyText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("text"); // empty: no text
        QTest::newRow("page") << QByteArrayLiteral("<p>ok</p>") << false << QStringLiteral("<p>ok</p>");
        QTest::newRow("white space only") << QByteArrayLiteral(" \r\n\t \n") << false << QString();
        QTest::newRow("not UTF-8") << QByteArrayLiteral("\xff\xfe<\x00p\x00>") << false << QString();
        QTest::newRow("controls only") << QByteArrayLiteral("\x01\x02\x1b") << false << QString();
        QTest::newRow("direction override") << QByteArray("a\xe2\x80\xae" "b") << false << QStringLiteral("ab");
        QTest::newRow("cut inside a character by the cap") << QByteArray("caf\xc3\xa9 \xe2\x82") << true
                                                           << QString::fromUtf8("caf\xc3\xa9");
        QTest::newRow("cut inside a character without the cap") << QByteArray("caf\xc3\xa9 \xe2\x82") << false << QString();
        QTest::newRow("empty") << QByteArray() << false << QString();
    }

    void bodyText()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, truncated);
        QFETCH(QString, text);
        const std::optional<QString> got = WebEndpointCard::bodyText(data, truncated);
        QCOMPARE(got, text.isEmpty() ? std::nullopt : std::optional(text));
    }

    // One address gives the label "IP Address" and several give "IP Addresses". The MAC row comes
    // from the text after "mac:" in the id.
    void identityRows()
    {
        using Row = IdentityCard::Row;
        const PXScannerItemPtr one = detailItem(QStringLiteral("x")).addrs({QStringLiteral("10.0.0.2")});
        QCOMPARE(IdentityCard::rows(*one), (QList<Row>{{QStringLiteral("IP Address"), {QStringLiteral("10.0.0.2")}}}));

        const PXScannerItemPtr full = detailItem(QStringLiteral("mac:02:00:00:00:00:01"))
                                          .addrs({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("fd00::2")})
                                          .vendor(QString())
                                          .host(QStringLiteral("10.0.0.3"));
        QCOMPARE(IdentityCard::rows(*full),
                 (QList<Row>{{QStringLiteral("IP Addresses"),
                              {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("fd00::2")}},
                             {QStringLiteral("MAC Address"), {QStringLiteral("02:00:00:00:00:01")}}}));

        const PXScannerItemPtr named = detailItem(QStringLiteral("web:1"))
                                           .mac(QStringLiteral("AA:BB:CC:00:11:22"))
                                           .vendor(QStringLiteral("Acme"))
                                           .host(QStringLiteral("cam.local"));
        // With no addresses, rows follow the order MAC, vendor, host name.
        QCOMPARE(IdentityCard::rows(*named), (QList<Row>{{QStringLiteral("MAC Address"), {QStringLiteral("AA:BB:CC:00:11:22")}},
                                                         {QStringLiteral("Vendor"), {QStringLiteral("Acme")}},
                                                         {QStringLiteral("Host Name"), {QStringLiteral("cam.local")}}}));
        // The explicit conversion turns the builder into an item pointer before dereferencing it;
        // an item with none of these fields has no rows.
        QVERIFY(IdentityCard::rows(*detailItem(QStringLiteral("web:2")).operator PXScannerItemPtr()).isEmpty());

        // timeOfDay follows the locale: US English gives a 12-hour time marked PM, and German
        // gives 15:07:09. The US checks look only for these parts, not the exact string.
        const QDateTime t(QDate(2024, 5, 1), QTime(15, 7, 9));
        QVERIFY(IdentityCard::timeOfDay(t, QLocale(QLocale::English, QLocale::UnitedStates)).contains(QLatin1String("3:07:09")));
        QVERIFY(IdentityCard::timeOfDay(t, QLocale(QLocale::English, QLocale::UnitedStates)).contains(QLatin1String("PM")));
        QCOMPARE(IdentityCard::timeOfDay(t, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("15:07:09"));
    }

    void heroTexts()
    {
        QCOMPARE(HeroCard::verdictSentence(PXDeviceClassification::confirmedCamera),
                 QStringLiteral("Strong evidence this device is a network camera."));
        QCOMPARE(HeroCard::verdictSentence(PXDeviceClassification::other),
                 QStringLiteral("Identified as a device that is not a camera."));
        // The name equals the item's only address and the vendor is empty, so the hero shows
        // neither an address line nor a vendor line.
        const PXScannerItemPtr same = detailItem(QStringLiteral("a")).name(QStringLiteral("10.0.0.9")).addrs({QStringLiteral("10.0.0.9")}).vendor(QString());
        QVERIFY(!HeroCard::addressLine(*same));
        QVERIFY(!HeroCard::vendorLine(*same));
        const PXScannerItemPtr other = detailItem(QStringLiteral("b")).name(QStringLiteral("Cam")).addrs({QStringLiteral("10.0.0.9")}).vendor(QStringLiteral("Acme")).verdict(PXDeviceClassification::unknown, 1);
        QCOMPARE(HeroCard::addressLine(*other), QStringLiteral("10.0.0.9"));
        QCOMPARE(HeroCard::vendorLine(*other), QStringLiteral("Acme"));
        // The gauge shows for other, which sets a verdict scored 1, and not for same, which sets
        // no verdict.
        QVERIFY(HeroCard::showsGauge(*other));
        QVERIFY(!HeroCard::showsGauge(*same));
    }

    // Strong, moderate, weak and informational light 3, 2, 1 and 0 bars. Strong keeps the colour
    // passed in, while informational always gets the tertiary text colour.
    void evidenceStrengths()
    {
        using S = PXDeviceEvidence::Strength;
        QCOMPARE(EvidenceCard::litBars(S::strong), 3);
        QCOMPARE(EvidenceCard::litBars(S::moderate), 2);
        QCOMPARE(EvidenceCard::litBars(S::weak), 1);
        QCOMPARE(EvidenceCard::litBars(S::informational), 0);
        QCOMPARE(EvidenceCard::strengthColor(S::strong, PXTheme::red), PXTheme::red);
        QCOMPARE(EvidenceCard::strengthColor(S::informational, PXTheme::red), PXTheme::textTertiary);
    }
};

QTEST_MAIN(tst_PXDetailRules)
#include "tst_PXDetailRules.moc"
