/*
 * Tests OurApps, which turns a promoted app's platforms and links into the actions offered on the
 * running platform, along with the helpers it builds on: rewriting the from query parameter,
 * reading a store ID from a link, rewriting store and mail links, and naming platforms. The
 * helpers in the anonymous namespace build a PromotedApp from up to six link strings and render
 * each OurAppAction as one text line, so table rows compare plain string lists. Each *_data slot
 * fills a QTest table that the slot of the same name runs row by row. The actions check also holds
 * every returned action to two rules: opensLink is false only for QR codes, and the title follows
 * the destination.
 */
#include "QuorixCore/AppPlatform.h"
#include "QuorixCore/OurAppAction.h"
#include "QuorixCore/OurApps.h"

#include <QTest>

namespace {

using Links = QStringList; // appStore, testflight, website, then their three click links; "" is none
using OptText = std::optional<QString>;

// Aborts the whole run with qFatal when a link written into a table does not parse, so a typo in
// test data cannot pass as an absent link.
QuorixLink parsed(const QString &text)
{
    const std::optional<QuorixLink> parsed = QuorixLink::parse(text);
    if (!parsed)
        qFatal("test link does not parse: %s", qPrintable(text));
    return *parsed;
}

// An empty string stands for an absent link and any other text must parse, so "" gives nullopt and
// kSite gives a link.
std::optional<QuorixLink> optionalLink(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return parsed(text);
}

// Only platforms and links vary between rows, while id, project and name stay fixed. Slots 0 to 2
// are the plain App Store, TestFlight and website links, and slots 3 to 5 are the matching click
// links.
PromotedApp makeApp(const QStringList &platforms, Links links)
{
    // Rows may list fewer than six links. Padding with empty strings keeps the indexes below in
    // range and leaves the rest absent, so Links{kStore} yields a store link and nothing else.
    while (links.size() < 6)
        links.append(QString());
    PromotedApp app;
    app.id = QStringLiteral("app-1");
    app.project = QStringLiteral("other");
    app.name = QStringLiteral("Other");
    app.platforms = platforms;
    app.appStoreURL = optionalLink(links[0]);
    app.testflightURL = optionalLink(links[1]);
    app.websiteURL = optionalLink(links[2]);
    app.appStoreClickURL = optionalLink(links[3]);
    app.testflightClickURL = optionalLink(links[4]);
    app.websiteClickURL = optionalLink(links[5]);
    return app;
}

// One action as a line, so that a failing row shows what differs.
QString describe(const OurAppAction &action)
{
    // The line is the destination's raw value followed by the kind: "sheet <product> <fallback>",
    // "open <link> <fallback or ->", "openOrCode <link> <code> <url>" or "code <code> <url>".
    const QString head = rawValue(action.destination) + QLatin1Char(' ');
    if (const auto *sheet = std::get_if<OurAppAction::StoreSheet>(&action.kind))
        return head + QStringLiteral("sheet %1 %2").arg(sheet->productID, sheet->fallback.text());
    if (const auto *open = std::get_if<OurAppAction::Open>(&action.kind))
        return head + QStringLiteral("open %1 %2").arg(open->link.text(), open->fallback ? open->fallback->text() : "-");
    if (const auto *both = std::get_if<OurAppAction::OpenOrShowCode>(&action.kind))
        return head + QStringLiteral("openOrCode %1 %2 %3").arg(both->link.text(), both->code.text(), both->url.text());
    // QrCode is the last kind handled here; std::get throws std::bad_variant_access if the variant
    // holds any alternative not matched above.
    const auto &code = std::get<OurAppAction::QrCode>(action.kind);
    return head + QStringLiteral("code %1 %2").arg(code.code.text(), code.url.text());
}

// Order is kept, so a row that expects the same actions in another order fails.
QStringList describe(const QList<OurAppAction> &actions)
{
    QStringList lines;
    for (const OurAppAction &action : actions)
        lines.append(describe(action));
    return lines;
}

// kStore ends in the path component id123, from which appStoreID reads "123"; kStoreNoID has no
// such component.
const QString kStore = QStringLiteral("https://apps.apple.com/us/app/other/id123");
const QString kStoreNoID = QStringLiteral("https://apps.apple.com/us/app/other");
const QString kFlight = QStringLiteral("https://testflight.apple.com/join/AbC");
const QString kSite = QStringLiteral("https://other.example/");
// The three click links carry a from parameter followed by another field, nothing, and a fragment,
// so the TV rows show from being moved to the end and kept before the fragment.
const QString kStoreClick = QStringLiteral("https://svc.example/c/s?from=other&x=1");
const QString kFlightClick = QStringLiteral("https://svc.example/c/t");
const QString kSiteClick = QStringLiteral("https://svc.example/c/w#top");

} // namespace

class tst_OurApps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actions_data()
    {
        QTest::addColumn<QStringList>("platforms");
        QTest::addColumn<Links>("links");
        QTest::addColumn<AppPlatform>("platform");
        QTest::addColumn<OptText>("from");
        // expected holds one describe line per action, in the order OurApps::actions returns them.
        QTest::addColumn<QStringList>("expected");
        // The bundle ID given as from; on Apple TV it replaces the from parameter of each click
        // link that becomes a QR code.
        const OptText from(QStringLiteral("com.vornel.pexora"));
        const QStringList all{"ios", "ipados", "macos", "tvos", "visionos"};
        // On the rows that use these, TestFlight and website links open as written with no
        // fallback.
        const QString flightOpen = "testflight open " + kFlight + " -";
        const QString siteOpen = "website open " + kSite + " -";

        // With every plain link absent there is nothing to offer, whatever the platforms.
        QTest::newRow("no plain links") << all << Links{} << AppPlatform::mac << from << QStringList{};
        // Click links alone give no action, because each action needs its plain link and a click
        // link only changes what a QR code carries.
        QTest::newRow("click links alone") << all << Links{"", "", "", kStoreClick, kFlightClick, kSiteClick}
                                           << AppPlatform::appleTV << from << QStringList{};
        // With macos listed, the https store link becomes a macappstore link with the https
        // original as fallback; the three actions come in store, TestFlight, website order.
        QTest::newRow("mac, https store link") << QStringList{"macos"} << Links{kStore, kFlight, kSite} << AppPlatform::mac
                                               << from
                                               << QStringList{"appstore open macappstore://apps.apple.com/us/app/other/id123 " + kStore,
                                                              flightOpen, siteOpen};
        // The scheme matches in any letter case, only the scheme is replaced, and the fallback
        // keeps the original spelling.
        QTest::newRow("mac, upper-case HTTPS rewritten")
            << QStringList{"macos"} << Links{"HTTPS://apps.apple.com/app/id9"} << AppPlatform::mac << from
            << QStringList{"appstore open macappstore://apps.apple.com/app/id9 HTTPS://apps.apple.com/app/id9"};
        // A link already in the store scheme is opened as is and has nothing to fall back to.
        QTest::newRow("mac, store scheme kept, no fallback")
            << QStringList{"macos"} << Links{"macappstore://apps.apple.com/app/id9"} << AppPlatform::mac << from
            << QStringList{"appstore open macappstore://apps.apple.com/app/id9 -"};
        // The store action needs the running platform's raw value in the list; TestFlight and
        // website do not.
        QTest::newRow("mac, macos not listed") << QStringList{"ios", "tvos"} << Links{kStore, kFlight, kSite}
                                               << AppPlatform::mac << from << QStringList{flightOpen, siteOpen};
        // "MacOS" does not count as listing macos, so the store action drops while the website
        // stays.
        QTest::newRow("mac, MacOS in other case") << QStringList{"MacOS"} << Links{kStore, "", kSite} << AppPlatform::mac
                                                  << from << QStringList{siteOpen};
        // With tvos listed and an id, the store action opens a TV store link built from the id or
        // shows a code. The code is the click link with from set to the bundle ID and moved last,
        // so "from=other&x=1" becomes "x=1&from=...", and the url is the plain link. TestFlight
        // and website become codes only, with from placed before the "#top" fragment.
        QTest::newRow("tv, listed with id")
            << QStringList{"tvos"} << Links{kStore, kFlight, kSite, kStoreClick, kFlightClick, kSiteClick}
            << AppPlatform::appleTV << from
            << QStringList{"appstore openOrCode com.apple.TVAppStore://apps.apple.com/app/id123 "
                           "https://svc.example/c/s?x=1&from=com.vornel.pexora " + kStore,
                           "testflight code https://svc.example/c/t?from=com.vornel.pexora " + kFlight,
                           "website code https://svc.example/c/w?from=com.vornel.pexora#top " + kSite};
        // Without an id no TV store link can be built, so only a code remains; with no click link,
        // the code is the plain link itself.
        QTest::newRow("tv, listed without id") << QStringList{"tvos"} << Links{kStoreNoID} << AppPlatform::appleTV << from
                                               << QStringList{"appstore code " + kStoreNoID + " " + kStoreNoID};
        // Without tvos listed the store still shows as a code, and with from absent the click link
        // is used unchanged.
        QTest::newRow("tv, not listed") << QStringList{"ios"} << Links{kStore, "", "", kStoreClick} << AppPlatform::appleTV
                                        << OptText() << QStringList{"appstore code " + kStoreClick + " " + kStore};
        // An empty from leaves the click link unchanged, just as an absent one does.
        QTest::newRow("tv, empty from leaves the click link")
            << QStringList{"tvos"} << Links{"", kFlight, "", "", kFlightClick} << AppPlatform::appleTV
            << OptText(QString()) << QStringList{"testflight code " + kFlightClick + " " + kFlight};
        // On iPhone an id turns the store link into a sheet for product "123", with the plain link
        // as fallback.
        QTest::newRow("iPhone with id") << QStringList{"ios"} << Links{kStore} << AppPlatform::iPhone << from
                                        << QStringList{"appstore sheet 123 " + kStore};
        // Without an id the iPhone opens the plain link with no fallback.
        QTest::newRow("iPhone without id") << QStringList{"ios"} << Links{kStoreNoID} << AppPlatform::iPhone << from
                                           << QStringList{"appstore open " + kStoreNoID + " -"};
        // iPad needs "ipados" listed; "ios" alone drops the store action.
        QTest::newRow("iPad, only ios listed") << QStringList{"ios"} << Links{kStore, "", kSite} << AppPlatform::iPad
                                               << from << QStringList{siteOpen};
        // On vision the https store link opens directly, without the rewrite done on Mac.
        QTest::newRow("vision") << QStringList{"visionos"} << Links{kStore} << AppPlatform::vision << from
                                << QStringList{"appstore open " + kStore + " -"};
        // A mailto link is usable as a website link and opens as written.
        QTest::newRow("mailto website") << all << Links{"", "", "mailto:hello@other.example"} << AppPlatform::mac << from
                                        << QStringList{"website open mailto:hello@other.example -"};

        // Links of other schemes count as absent, whether opened here or carried by a QR code.
        QTest::newRow("refused: http store link") << all << Links{"http://apps.apple.com/app/id1", kFlight}
                                                  << AppPlatform::mac << from << QStringList{flightOpen};
        QTest::newRow("refused: javascript and file")
            << all << Links{"", "javascript:alert(1)", "file:///etc/passwd"} << AppPlatform::mac << from << QStringList{};
        // Custom store schemes are refused as well, even with an id in the path.
        QTest::newRow("refused: custom schemes") << all << Links{"itms-apps://apps.apple.com/app/id1", "itms-beta://x/y", "smb://host/share"}
                                                 << AppPlatform::mac << from << QStringList{};
        // This text parses with scheme https but no host, and is refused.
        QTest::newRow("refused: https without a host") << all << Links{"", "", "https:other.example"} << AppPlatform::mac
                                                       << from << QStringList{};
        // On a TV a refused link does not become a QR code either.
        QTest::newRow("refused on a TV: QR codes too")
            << all << Links{"http://apps.apple.com/app/id1", "ftp://x.example/f", "data:text/plain,hi"} << AppPlatform::appleTV
            << from << QStringList{};
        // A refused click link counts as absent, so the code carries the plain link, the same as
        // when no click link is given.
        QTest::newRow("refused click link: the plain link is the code")
            << QStringList{"tvos"} << Links{"", "", kSite, "", "", "http://svc.example/c/w"} << AppPlatform::appleTV << from
            << QStringList{"website code " + kSite + " " + kSite};
    }

    void actions()
    {
        QFETCH(QStringList, platforms);
        QFETCH(Links, links);
        QFETCH(AppPlatform, platform);
        QFETCH(OptText, from);
        QFETCH(QStringList, expected);
        const QList<OurAppAction> list = OurApps::actions(makeApp(platforms, links), platform, from);
        QCOMPARE(describe(list), expected);
        // opensLink must be false for QR codes and true for sheet, open and openOrCode, and each
        // title must equal its destination's title.
        for (const OurAppAction &action : list) {
            QCOMPARE(action.opensLink(), !std::holds_alternative<OurAppAction::QrCode>(action.kind));
            QCOMPARE(action.title(), title(action.destination));
        }
    }

    void actionEquality()
    {
        // Equality covers the destination, which kind the action holds and each field of that
        // kind, including an absent fallback against a present one.
        const OurAppAction a{OurAppDestination::website, OurAppAction::Open{parsed(kSite), std::nullopt}};
        QCOMPARE(a, (OurAppAction{OurAppDestination::website, OurAppAction::Open{parsed(kSite), std::nullopt}}));
        QVERIFY(a != (OurAppAction{OurAppDestination::testFlight, OurAppAction::Open{parsed(kSite), std::nullopt}}));
        QVERIFY(a != (OurAppAction{OurAppDestination::website, OurAppAction::Open{parsed(kSite), parsed(kFlight)}}));
        QVERIFY(a != (OurAppAction{OurAppDestination::website, OurAppAction::QrCode{parsed(kSite), parsed(kSite)}}));
        // Links compare by their full text.
        QVERIFY(a != (OurAppAction{OurAppDestination::website, OurAppAction::Open{parsed("HTTPS://other.example/"), std::nullopt}}));
        // The three destinations have fixed English titles, and an action's title is its
        // destination's title.
        QCOMPARE(QStringList({title(OurAppDestination::appStore), title(OurAppDestination::testFlight), a.title()}),
                 QStringList({"App Store", "TestFlight", "Website"}));
    }

    void settingFrom_data()
    {
        QTest::addColumn<OptText>("from");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const OptText abc(QStringLiteral("abc"));
        // An existing from is removed and the new one is appended after the remaining fields, so
        // "from=other&x=1" becomes "x=1&from=abc".
        QTest::newRow("replaces from, keeps order") << abc << "https://s.example/c?from=other&x=1" << "https://s.example/c?x=1&from=abc";
        // An absent from leaves the link untouched, including its existing from.
        QTest::newRow("none") << OptText() << "https://s.example/c?from=other" << "https://s.example/c?from=other";
        // An empty from acts like an absent one, so no empty "from=" is added.
        QTest::newRow("empty") << OptText(QString()) << "https://s.example/c" << "https://s.example/c";
        // Without a query, one is started with "?from=abc"; a bare "?" gives the same result with
        // no stray "&".
        QTest::newRow("no query") << abc << "https://s.example/c" << "https://s.example/c?from=abc";
        QTest::newRow("empty query") << abc << "https://s.example/c?" << "https://s.example/c?from=abc";
        // The new field goes at the end of the query, before the fragment.
        QTest::newRow("fragment stays last") << abc << "https://s.example/c?a=1#f" << "https://s.example/c?a=1&from=abc#f";
        // Only the exact lower-case name matches, so "From=1" and the valueless "FROM" stay.
        QTest::newRow("other letter case stays") << abc << "https://s.example/?From=1&FROM" << "https://s.example/?From=1&FROM&from=abc";
        // Names are compared after percent-decoding, so the encoded name and the valueless from
        // both go while b stays.
        QTest::newRow("encoded name is from") << abc << "https://s.example/?%66rom=1&from&b" << "https://s.example/?b&from=abc";
        // The dots and hyphens of a bundle ID are left unencoded.
        QTest::newRow("bundle id unencoded") << OptText("com.vornel.pexora-2") << "https://s.example/"
                                             << "https://s.example/?from=com.vornel.pexora-2";
        // Space, "&", "=", "#" and non-ASCII characters are percent-encoded, the last as UTF-8
        // bytes, so the value cannot end the field or the query, or start a fragment.
        QTest::newRow("value encoded") << OptText("a b&c=d#é") << "https://s.example/"
                                       << "https://s.example/?from=a%20b%26c%3Dd%23%C3%A9";
        // User info, port and path are kept as written.
        QTest::newRow("authority kept") << abc << "https://u:p@s.example:8443/p/q?x" << "https://u:p@s.example:8443/p/q?x&from=abc";
        // A link without an authority, such as mailto, gets the field the same way.
        QTest::newRow("no authority") << abc << "mailto:a@b.example?subject=Hi" << "mailto:a@b.example?subject=Hi&from=abc";
    }

    void settingFrom()
    {
        QFETCH(OptText, from);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(OurApps::settingFrom(from, parsed(link)).text(), expected);
    }

    void appStoreID_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<OptText>("id");
        // The ID is the run of digits after "id" in a path component.
        QTest::newRow("last component") << "https://apps.apple.com/app/name/id123" << OptText("123");
        // Both id1 and id2 qualify, and the last one wins.
        QTest::newRow("last qualifying wins") << "https://apps.apple.com/id1/app/id2" << OptText("2");
        // "idx" has no digits and is skipped, so the earlier id7 is used.
        QTest::newRow("skips a bad last one") << "https://apps.apple.com/id7/idx" << OptText("7");
        // The empty last component after a trailing slash is passed over.
        QTest::newRow("trailing slash") << "https://apps.apple.com/app/id55/" << OptText("55");
        // Up to 20 digits are accepted; the 21-digit row below gets none.
        QTest::newRow("20 digits") << "https://a.example/id12345678901234567890" << OptText("12345678901234567890");
        // "id" with no digits gives none, as do letters among the digits.
        QTest::newRow("id alone") << "https://a.example/app/id" << OptText();
        QTest::newRow("21 digits") << "https://a.example/id123456789012345678901" << OptText();
        QTest::newRow("letters") << "https://a.example/id12a" << OptText();
        // The prefix must be lower-case.
        QTest::newRow("upper-case ID") << "https://a.example/ID123" << OptText();
        // Only ASCII digits count, so the percent-encoded characters here do not qualify.
        QTest::newRow("other digits") << "https://a.example/id%D9%A1%D9%A2" << OptText();
        // Only the path is searched, never the query.
        QTest::newRow("in the query only") << "https://a.example/app?x=/id5" << OptText();
    }

    void appStoreID()
    {
        QFETCH(QString, link);
        QFETCH(OptText, id);
        QCOMPARE(OurApps::appStoreID(parsed(link)), id);
    }

    void storeLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("mac");
        // An https link in any letter case becomes macappstore with host, path, query and fragment
        // kept; links of other schemes stay as they are.
        QTest::newRow("https") << "https://apps.apple.com/app/id1?l=en#x" << "macappstore://apps.apple.com/app/id1?l=en#x";
        QTest::newRow("HTTPS") << "HTTPS://apps.apple.com/app/id1" << "macappstore://apps.apple.com/app/id1";
        QTest::newRow("http stays") << "http://apps.apple.com/app/id1" << "http://apps.apple.com/app/id1";
        QTest::newRow("mailto stays") << "mailto:a@b.example" << "mailto:a@b.example";
    }

    void storeLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, mac);
        QCOMPARE(OurApps::macAppStoreLink(parsed(link)).text(), mac);
        // Row by row, whether the rewritten link is usable must equal whether its source is.
        QVERIFY(OurApps::isLinkUsable(OurApps::macAppStoreLink(parsed(link))) == OurApps::isLinkUsable(parsed(link)));
    }

    // A mail link keeps its first address, "subject" and "body"; copies, attachments and other
    // fields never reach the mail program. Other links pass unchanged.
    void sanitizedMailLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sanitized");
        QTest::newRow("address only") << "mailto:a@b.example" << "mailto:a@b.example";
        QTest::newRow("subject and body stay") << "mailto:a@b.example?subject=Hi%20there&body=Line%0A2"
                                               << "mailto:a@b.example?subject=Hi%20there&body=Line%0A2";
        // cc, bcc, attach and attachment all go, while subject and body stay in their original
        // order.
        QTest::newRow("copies and attachments go")
            << "mailto:a@b.example?cc=c@d.example&subject=Hi&bcc=e@f.example&attach=/etc/passwd&body=x&attachment=~/.ssh/id_rsa"
            << "mailto:a@b.example?subject=Hi&body=x";
        // Field names match in any letter case and keep their spelling, while the scheme comes out
        // lower-case; CC goes.
        QTest::newRow("other letter case counts") << "MAILTO:a@b.example?SUBJECT=Hi&Body=x&CC=c@d.example"
                                                  << "mailto:a@b.example?SUBJECT=Hi&Body=x";
        // Of repeated fields, only the first of each stays.
        QTest::newRow("first of each only") << "mailto:a@b.example?subject=1&subject=2&body=3&body=4"
                                            << "mailto:a@b.example?subject=1&body=3";
        // Names are matched after percent-decoding, yet a kept field keeps its encoded spelling.
        QTest::newRow("encoded name") << "mailto:a@b.example?%63c=c@d.example&%73ubject=Hi" << "mailto:a@b.example?%73ubject=Hi";
        // Only the first recipient stays, whether the comma is written out or percent-encoded.
        QTest::newRow("second recipient") << "mailto:a@b.example,c@d.example?subject=Hi" << "mailto:a@b.example?subject=Hi";
        QTest::newRow("encoded second recipient") << "mailto:a@b.example%2cc@d.example" << "mailto:a@b.example";
        // The fragment is dropped from mail links.
        QTest::newRow("fragment goes") << "mailto:a@b.example?subject=Hi#x" << "mailto:a@b.example?subject=Hi";
        // A web link passes unchanged, query and fragment included.
        QTest::newRow("web link unchanged") << "https://www.vornel.com/?cc=1#x" << "https://www.vornel.com/?cc=1#x";
    }

    void sanitizedMailLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, sanitized);
        const std::optional<QuorixLink> result = OurApps::sanitizedMailLink(parsed(link));
        // Every row here expects a link back, so nullopt fails the row before its text is
        // compared.
        QVERIFY(result);
        QCOMPARE(result->text(), sanitized);
    }

    void tvStoreLink()
    {
        // The TV store link is built from the ID alone, with no country or name in the path.
        const std::optional<QuorixLink> tv = OurApps::tvAppStoreLink(QStringLiteral("123"));
        QVERIFY(tv);
        QCOMPARE(tv->text(), QStringLiteral("com.apple.TVAppStore://apps.apple.com/app/id123"));
        QVERIFY(OurApps::isLinkUsable(*tv));
        // An ID holding path characters such as "/" and "..", or an empty one, gives nullopt.
        QCOMPARE(OurApps::tvAppStoreLink(QStringLiteral("12/../x")), std::nullopt);
        QCOMPARE(OurApps::tvAppStoreLink(QString()), std::nullopt);
    }

    void platforms()
    {
        QStringList raw;
        QStringList names;
        // Walks allCases in order and checks that each raw value maps back to the same platform.
        for (AppPlatform platform : AppPlatforms::allCases()) {
            raw << rawValue(platform);
            names << displayName(platform);
            QCOMPARE(appPlatformFromRawValue(rawValue(platform)), platform);
        }
        QCOMPARE(raw, QStringList({"ios", "ipados", "macos", "tvos", "visionos"}));
        QCOMPARE(names, QStringList({"iPhone", "iPad", "Mac", "Apple TV", "Apple Vision Pro"}));
        // Raw values match only in lower case, and watchos is not an AppPlatform.
        QCOMPARE(appPlatformFromRawValue(QStringLiteral("MacOS")), std::nullopt);
        QCOMPARE(appPlatformFromRawValue(QStringLiteral("watchos")), std::nullopt);
        // displayNames names watchos even though it is not an AppPlatform, passes unknown raw
        // values through as written, and keeps duplicates and order.
        QCOMPARE(AppPlatforms::displayNames({"tvos", "watchos", "toaster", "tvos"}),
                 QStringList({"Apple TV", "Apple Watch", "toaster", "Apple TV"}));
        // current picks mac when both flags are true, iPad when only the first is, and iPhone when
        // neither is.
        QCOMPARE(AppPlatforms::current(true, true), AppPlatform::mac);
        QCOMPARE(AppPlatforms::current(true, false), AppPlatform::iPad);
        QCOMPARE(AppPlatforms::current(false, false), AppPlatform::iPhone);
        // running is expected to be mac where these tests run.
        QCOMPARE(AppPlatforms::running, AppPlatform::mac);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(tst_OurApps)
#include "tst_OurApps.moc"
