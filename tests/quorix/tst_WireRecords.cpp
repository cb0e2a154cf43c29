/*
 * Qt Test suite that checks the service's JSON records decode strictly, fail on any missing, null
 * or mistyped required member, and write back JSON they can read again unchanged. The helpers make
 * each bad input by swapping one member of a valid JSON sample, and decodeAndEncode maps a record
 * name to its decoder so one data-driven slot can check both acceptance and the round trip. Before
 * each test, init points the logger at m_records, and cleanup detaches it, so a test can count the
 * warnings its decoding produced. The other slots check decoded values, session parsing, stored
 * accounts, promoted-app links and matching, array decoding and device short IDs.
 */
#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/AppleWebSignInResult.h"
#include "QuorixCore/CheckInResponse.h"
#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/StoredAccount.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Replaces one member of a JSON object: absent removes it; otherwise the given JSON value.
QByteArray withMember(const QByteArray &json, const QString &key, const QByteArray &value)
{
    // Malformed or non-object input gives an empty object here, so the helper only suits the valid
    // object samples below.
    QJsonObject object = QJsonDocument::fromJson(json).object();
    // The marker absent is not valid JSON, so it cannot clash with a real value passed in.
    if (value == "absent")
        object.remove(key);
    else
        object.insert(key, QJsonDocument::fromJson("[" + value + "]").array().at(0));
    // QJsonObject keeps keys sorted, so the output's member order may differ from the input text.
    // Decoding ignores order either way.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every required member fails the record when missing, null or of another JSON type.
void addRequiredMemberRows(const char *record, const QByteArray &valid, const QStringList &keys,
                           const QList<QByteArray> &wrongTypes)
{
    // Each key gets rows for absent, null and each wrong type. For example, the device sample has
    // four keys and four wrong types, giving 4 × 6 = 24 rows, all expected to fail.
    for (const QString &key : keys) {
        for (const QByteArray &value : QList<QByteArray>{"absent", "null"} + wrongTypes) {
            QTest::addRow("%s %s %s", record, qPrintable(key), value.constData())
                << QByteArray(record) << withMember(valid, key, value) << false;
        }
    }
}

// Returns nullopt when decoding fails, the re-encoded bytes when the type has encode(), or the
// marker "decoded" when it does not. The caller then knows the record decoded but cannot be
// round-tripped.
std::optional<QByteArray> decodeAndEncode(const QByteArray &record, const QByteArray &json)
{
    // A generic lambda lets one body serve every record type's decode result.
    const auto roundTrip = [&](auto decoded) -> std::optional<QByteArray> {
        if (!decoded)
            return std::nullopt;
        // The requires-expression is checked at compile time, so types without encode() still
        // compile and take the else branch.
        if constexpr (requires { decoded->encode(); })
            return decoded->encode();
        else
            return QByteArray("decoded");
    };
    if (record == "device")
        return roundTrip(DeviceDescription::decode(json));
    if (record == "account")
        return roundTrip(AccountSummary::decode(json));
    if (record == "receipt")
        return roundTrip(DiagnosticReceipt::decode(json));
    if (record == "stored")
        return roundTrip(StoredAccount::decode(json));
    if (record == "webSignIn")
        return roundTrip(AppleWebSignInResult::decode(json));
    if (record == "checkIn")
        return roundTrip(CheckInResponse::decode(json));
    if (record == "app")
        return roundTrip(PromotedApp::decode(json));
    // qFatal aborts the whole run, so every record name used in a data row must have a branch
    // above.
    qFatal("unknown record");
}

// Valid samples that the data rows alter one member at a time through withMember.
const QByteArray deviceJson = R"({"id":"abcdefghijk","model":"Linux","osVersion":"Debian 12","locale":"en_GB"})";
const QByteArray accountJson = R"({"accountID":"acc-1","email":"a@example.com","name":"A"})";
// receivedAt is free text, and decodedValues expects it back unchanged, not parsed as a time.
const QByteArray receiptJson = R"({"id":"r1","reference":"REF-9","receivedAt":"yesterday, roughly"})";
const QByteArray storedJson = R"({"accountID":"acc-1","token":"tok","appleUserID":"apple-1","email":"a@example.com","name":"A"})";
const QByteArray webSignInJson = R"({"account":{"accountID":"acc-1","email":"","name":""},"appleUserID":"apple-1"})";
// The platform list includes a name the app may not know, and decodedValues expects it kept as is.
const QByteArray appJson = R"({"id":"app-1","project":"other","name":"Other","shortDescription":"One line","platforms":["ios","macos","plan9"],"iconURL":"https://cdn.example/icon.png","bundleID":"com.vornel.Other"})";

// Only the required text members are set. The platform list is empty and every optional member is
// unset, which promotedAppLinks and promotedAppEncoding use as their bare starting point.
PromotedApp linklessApp()
{
    return PromotedApp{QStringLiteral("p"), QStringLiteral("proj"), QStringLiteral("Name"), QStringLiteral("Short"),
                       {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt};
}

// The parse result is dereferenced without a check, so only literals that parse may be passed.
QuorixLink link(const char *text)
{
    return *QuorixLink::parse(QString::fromLatin1(text));
}

} // namespace

// Strict decoding and fixed JSON forms of the service's records.
class tst_WireRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void strictDecoding_data();
    void strictDecoding();
    void decodedValues();
    void checkInSessions_data();
    void checkInSessions();
    void checkInAccount();
    void sessionOnItsOwn();
    void storedAccount();
    void promotedAppLinks();
    void promotedAppEncoding();
    void promotedAppMatches_data();
    void promotedAppMatches();
    void promotedAppList();
    void shortID_data();
    void shortID();

private:
    // Log records caught by the sink during the current test only. init empties it each time.
    QList<QuorixLogger::Record> m_records;
};

void tst_WireRecords::init()
{
    m_records.clear();
    // The sink captures this, so clearing it in cleanup stops later logging from calling into a
    // finished test object.
    QuorixLogger::setSink([this](const QuorixLogger::Record &record) { m_records.append(record); });
}

void tst_WireRecords::cleanup()
{
    QuorixLogger::clearSink();
}

void tst_WireRecords::strictDecoding_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");

    QTest::newRow("device") << QByteArray("device") << deviceJson << true;
    // Members the record does not know are ignored, not rejected.
    QTest::newRow("device, unknown keys") << QByteArray("device") << withMember(deviceJson, "extra", "{}") << true;
    addRequiredMemberRows("device", deviceJson, {"id", "model", "osVersion", "locale"}, {"1", "true", "[]", "{}"});

    QTest::newRow("account") << QByteArray("account") << accountJson << true;
    // An empty string still counts as a present string member.
    QTest::newRow("account, empty email") << QByteArray("account") << withMember(accountJson, "email", "\"\"") << true;
    addRequiredMemberRows("account", accountJson, {"accountID", "email", "name"}, {"7", "false"});

    QTest::newRow("receipt") << QByteArray("receipt") << receiptJson << true;
    // A numeric timestamp fails, because receivedAt must be a JSON string.
    addRequiredMemberRows("receipt", receiptJson, {"id", "reference", "receivedAt"}, {"1700000000"});

    QTest::newRow("stored") << QByteArray("stored") << storedJson << true;
    QTest::newRow("stored, empty token") << QByteArray("stored") << withMember(storedJson, "token", "\"\"") << true;
    addRequiredMemberRows("stored", storedJson, {"accountID", "token", "appleUserID", "email", "name"}, {"0"});

    QTest::newRow("webSignIn") << QByteArray("webSignIn") << webSignInJson << true;
    // The nested account must be an object. A string or an array fails the whole result.
    addRequiredMemberRows("webSignIn", webSignInJson, {"account"}, {"\"acc-1\"", "[]"});
    addRequiredMemberRows("webSignIn", webSignInJson, {"appleUserID"}, {"{}"});
    // The nested account is decoded just as strictly, so its missing name fails the outer record.
    QTest::newRow("webSignIn, account without name")
        << QByteArray("webSignIn") << withMember(webSignInJson, "account", R"({"accountID":"a","email":""})") << false;

    QTest::newRow("checkIn, session only") << QByteArray("checkIn") << QByteArray(R"({"session":"valid"})") << true;
    addRequiredMemberRows("checkIn", R"({"session":"valid"})", {"session"}, {"1", "true", "{}"});
    // Optional status members are also type-checked: a string where another type is expected fails
    // the answer.
    QTest::newRow("checkIn, wrong status member")
        << QByteArray("checkIn") << QByteArray(R"({"session":"valid","isDeprecated":"yes"})") << false;

    QTest::newRow("app") << QByteArray("app") << appJson << true;
    QTest::newRow("app, empty platforms") << QByteArray("app") << withMember(appJson, "platforms", "[]") << true;
    // iconURL is optional: null or absent decodes, but a present value must be a non-empty,
    // parsable, absolute link.
    QTest::newRow("app, null icon") << QByteArray("app") << withMember(appJson, "iconURL", "null") << true;
    QTest::newRow("app, no icon") << QByteArray("app") << withMember(appJson, "iconURL", "absent") << true;
    QTest::newRow("app, empty icon") << QByteArray("app") << withMember(appJson, "iconURL", "\"\"") << false;
    QTest::newRow("app, unparsable icon") << QByteArray("app") << withMember(appJson, "iconURL", "\"https://a b\"") << false;
    QTest::newRow("app, relative icon") << QByteArray("app") << withMember(appJson, "iconURL", "\"/icon.png\"") << false;
    QTest::newRow("app, number icon") << QByteArray("app") << withMember(appJson, "iconURL", "5") << false;
    QTest::newRow("app, number bundleID") << QByteArray("app") << withMember(appJson, "bundleID", "5") << false;
    QTest::newRow("app, number platform") << QByteArray("app") << withMember(appJson, "platforms", R"(["ios",1])") << false;
    // Other link members accept plain http and custom schemes, not only https.
    QTest::newRow("app, http link") << QByteArray("app") << withMember(appJson, "websiteURL", "\"http://example.com\"") << true;
    QTest::newRow("app, custom scheme") << QByteArray("app") << withMember(appJson, "testflightURL", "\"itms-beta://x/y\"") << true;
    addRequiredMemberRows("app", appJson, {"id", "project", "name", "shortDescription"}, {"1"});
    addRequiredMemberRows("app", appJson, {"platforms"}, {"\"ios\"", "{}"});

    // A top-level array, truncated JSON or a bare string fails every record type.
    for (const char *record : {"device", "account", "receipt", "stored", "webSignIn", "checkIn", "app"}) {
        QTest::addRow("%s, array", record) << QByteArray(record) << QByteArray("[]") << false;
        QTest::addRow("%s, malformed", record) << QByteArray(record) << QByteArray("{\"id\":") << false;
        QTest::addRow("%s, string", record) << QByteArray(record) << QByteArray("\"x\"") << false;
    }
}

void tst_WireRecords::strictDecoding()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const std::optional<QByteArray> encoded = decodeAndEncode(record, json);
    // The row's expectation decides only whether decoding succeeded. The round trip below adds a
    // second check when it did.
    QCOMPARE(encoded.has_value(), decodes);
    // What a record writes, it reads back the same.
    if (encoded && *encoded != "decoded")
        QCOMPARE(decodeAndEncode(record, *encoded), encoded);
}

void tst_WireRecords::decodedValues()
{
    QCOMPARE(DeviceDescription::decode(deviceJson),
             std::optional(DeviceDescription{QStringLiteral("abcdefghijk"), QStringLiteral("Linux"),
                                             QStringLiteral("Debian 12"), QStringLiteral("en_GB")}));
    QCOMPARE(DiagnosticReceipt::decode(receiptJson)->receivedAt, QStringLiteral("yesterday, roughly"));
    // The sample's empty email and name compare equal to QString(), since QString equality
    // compares contents.
    QCOMPARE(AppleWebSignInResult::decode(webSignInJson),
             std::optional(AppleWebSignInResult{AccountSummary{QStringLiteral("acc-1"), QString(), QString()},
                                                QStringLiteral("apple-1")}));
    const std::optional<PromotedApp> app = PromotedApp::decode(appJson);
    QVERIFY(app);
    QCOMPARE(app->platforms, QStringList({QStringLiteral("ios"), QStringLiteral("macos"), QStringLiteral("plan9")}));
    QCOMPARE(app->iconURL, std::optional(link("https://cdn.example/icon.png")));
    QCOMPARE(app->bundleID, std::optional(QStringLiteral("com.vornel.Other")));
    // A link member missing from the JSON decodes as unset.
    QVERIFY(!app->headerURL);
    // Strings come as they are: no trimming or folding.
    QCOMPARE(AccountSummary::decode(R"({"accountID":" A ","email":"X@Y","name":"  "})")->accountID, QStringLiteral(" A "));
}

// Known session words map to their states. Any other text, including different case or an empty
// string, reads as none and logs one warning.
void tst_WireRecords::checkInSessions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("session");
    QTest::addColumn<bool>("warns");
    QTest::newRow("none") << "none" << int(CheckInResponse::Session::none) << false;
    QTest::newRow("valid") << "valid" << int(CheckInResponse::Session::valid) << false;
    QTest::newRow("expired") << "expired" << int(CheckInResponse::Session::expired) << false;
    QTest::newRow("revoked") << "revoked" << int(CheckInResponse::Session::revoked) << false;
    QTest::newRow("VALID") << "VALID" << int(CheckInResponse::Session::none) << true;
    QTest::newRow("suspended") << "suspended" << int(CheckInResponse::Session::none) << true;
    QTest::newRow("empty") << "" << int(CheckInResponse::Session::none) << true;
}

void tst_WireRecords::checkInSessions()
{
    QFETCH(QString, text);
    QFETCH(int, session);
    QFETCH(bool, warns);
    // fromJson takes an already parsed object, bypassing byte parsing, so only session handling is
    // under test.
    QJsonObject object{{QStringLiteral("session"), text}};
    const std::optional<CheckInResponse> response = CheckInResponse::fromJson(object);
    QVERIFY(response);
    QCOMPARE(int(response->session), session);
    // With no status members in the object, status must equal a default ServiceStatus.
    QCOMPARE(response->status, ServiceStatus());
    QVERIFY(!response->account);

    // Known words must log nothing, and unknown ones exactly one record.
    QCOMPARE(m_records.size(), warns ? 1 : 0);
    if (warns) {
        const QuorixLogger::Record &record = m_records.first();
        QCOMPARE(record.level, QuorixLogger::Level::warning);
        QCOMPARE(record.category, QStringLiteral("quorix.transport"));
        QCOMPARE(record.text, QStringLiteral("A session state this version does not recognise was read as none"));
        // The warning must not repeat the raw session text. An empty text is exempt because every
        // string contains it.
        QVERIFY(!record.text.contains(text) || text.isEmpty());
    }
}

void tst_WireRecords::checkInAccount()
{
    const std::optional<CheckInResponse> withAccount = CheckInResponse::decode(
        R"({"session":"valid","account":{"accountID":"a","email":"e","name":"n"},"accountConfigured":true,"productionVersion":"2.0"})");
    QVERIFY(withAccount);
    QCOMPARE(withAccount->account, std::optional(AccountSummary{QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("n")}));
    QCOMPARE(withAccount->status.accountConfigured, true);
    QCOMPARE(withAccount->status.productionVersion, std::optional(QStringLiteral("2.0")));
    // diagnosticsEnabled is absent from the JSON yet reads true, so true is its default when
    // missing.
    QCOMPARE(withAccount->status.diagnosticsEnabled, true);

    // A null account reads as no account, unlike a missing member inside the account, which fails
    // the whole answer.
    QVERIFY(!CheckInResponse::decode(R"({"session":"valid","account":null})")->account);
    QVERIFY(!CheckInResponse::decode(R"({"session":"valid","account":{"accountID":"a","name":"n"}})"));
    QVERIFY(!CheckInResponse::decode(R"({"session":"valid","account":"a"})"));
    // Known session words with a bad account still log nothing.
    QVERIFY(m_records.isEmpty());

    // The warning of an unknown state stands even when the account then fails the answer.
    QVERIFY(!CheckInResponse::decode(R"({"session":"later","account":{"accountID":"a"}})"));
    // Exactly one warning shows the unknown state is logged before the account fails the decode,
    // and the warning is not withdrawn.
    QCOMPARE(m_records.size(), 1);
    QCOMPARE(m_records.first().level, QuorixLogger::Level::warning);
}

// The standalone session helpers round-trip every state, match case exactly, reject non-strings
// and log nothing, unlike fromJson.
void tst_WireRecords::sessionOnItsOwn()
{
    for (CheckInResponse::Session session : {CheckInResponse::Session::none, CheckInResponse::Session::valid,
                                              CheckInResponse::Session::expired, CheckInResponse::Session::revoked}) {
        QCOMPARE(CheckInResponse::sessionFromJson(CheckInResponse::sessionToJson(session)), std::optional(session));
        QCOMPARE(CheckInResponse::sessionFromRawValue(CheckInResponse::rawValue(session)), std::optional(session));
    }
    QVERIFY(!CheckInResponse::sessionFromJson(QJsonValue(QStringLiteral("Valid"))));
    QVERIFY(!CheckInResponse::sessionFromJson(QJsonValue(1)));
    QVERIFY(!CheckInResponse::sessionFromRawValue(QStringLiteral("unknown")));
    QVERIFY(m_records.isEmpty());
}

void tst_WireRecords::storedAccount()
{
    const StoredAccount account{QStringLiteral("acc"), QStringLiteral("tok"), QStringLiteral("apple"),
                                QStringLiteral("e@x"), QStringLiteral("N")};
    QCOMPARE(StoredAccount::decode(account.encode()), std::optional(account));
    QVERIFY(account.hasSession());
    StoredAccount signedOut = account;
    // A cleared token is how a signed-out account is shown: hasSession turns false, yet the record
    // still round-trips.
    signedOut.token.clear();
    QVERIFY(!signedOut.hasSession());
    QCOMPARE(StoredAccount::decode(signedOut.encode()), std::optional(signedOut));
    // QJsonObject::keys() is sorted, so this checks the set of written members, not their written
    // order.
    QCOMPARE(account.toJson().keys(), QStringList({QStringLiteral("accountID"), QStringLiteral("appleUserID"),
                                                   QStringLiteral("email"), QStringLiteral("name"), QStringLiteral("token")}));
}

// primaryLink prefers the App Store link, then TestFlight, then the website, as each added link
// overrides the previous result.
void tst_WireRecords::promotedAppLinks()
{
    PromotedApp app = linklessApp();
    QVERIFY(!app.primaryLink());
    app.websiteURL = link("https://site.example");
    QCOMPARE(app.primaryLink(), app.websiteURL);
    app.testflightURL = link("https://testflight.example/join/x");
    QCOMPARE(app.primaryLink(), app.testflightURL);
    app.appStoreURL = link("https://apps.example/app/id1");
    QCOMPARE(app.primaryLink(), app.appStoreURL);

    app.appStoreClickURL = link("https://svc.example/c/1");
    app.websiteClickURL = link("https://svc.example/c/3");
    QCOMPARE(app.link(OurAppDestination::appStore), app.appStoreURL);
    QCOMPARE(app.link(OurAppDestination::testFlight), app.testflightURL);
    QCOMPARE(app.link(OurAppDestination::website), app.websiteURL);
    QCOMPARE(app.clickLink(OurAppDestination::appStore), app.appStoreClickURL);
    // TestFlight has no click link, so clickLink gives an empty optional even with other click
    // links set.
    QCOMPARE(app.clickLink(OurAppDestination::testFlight), std::optional<QuorixLink>());
    QCOMPARE(app.clickLink(OurAppDestination::website), app.websiteClickURL);

    // Raw values are lower-case words, and parsing them back is case-sensitive.
    QCOMPARE(rawValue(OurAppDestination::appStore), QStringLiteral("appstore"));
    QCOMPARE(rawValue(OurAppDestination::testFlight), QStringLiteral("testflight"));
    QCOMPARE(rawValue(OurAppDestination::website), QStringLiteral("website"));
    QCOMPARE(ourAppDestinationFromRawValue(QStringLiteral("testflight")), std::optional(OurAppDestination::testFlight));
    QVERIFY(!ourAppDestinationFromRawValue(QStringLiteral("AppStore")));

    // Equality takes click links into account, so a single differing click link makes two apps
    // unequal.
    PromotedApp other = app;
    other.websiteClickURL = link("https://svc.example/c/4");
    QVERIFY(app != other);
}

void tst_WireRecords::promotedAppEncoding()
{
    const PromotedApp bare = linklessApp();
    const QJsonObject object = bare.toJson();
    // Unset optional members are left out of the written JSON, but the empty platform list is
    // still written.
    QCOMPARE(object.keys(), QStringList({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("platforms"),
                                         QStringLiteral("project"), QStringLiteral("shortDescription")}));
    QCOMPARE(PromotedApp::decode(bare.encode()), std::optional(bare));

    // A link writes back the text it was read from, whatever its letter case or encoding.
    PromotedApp app = bare;
    // Mixed case, a percent escape, a query and a fragment must all come back byte for byte.
    app.iconURL = link("HTTPS://CDN.Example/Icon%7e.png?x=1#top");
    app.testflightURL = link("itms-beta://beta.example/x");
    const QJsonObject written = app.toJson();
    QCOMPARE(written.value(QStringLiteral("iconURL")), QJsonValue(QStringLiteral("HTTPS://CDN.Example/Icon%7e.png?x=1#top")));
    QCOMPARE(PromotedApp::decode(app.encode()), std::optional(app));
}

// A bundle ID matches only when both sides are present and exactly equal. Case differences and two
// empty IDs do not match.
void tst_WireRecords::promotedAppMatches_data()
{
    QTest::addColumn<bool>("hasOwn");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("hasOther");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("matches");
    QTest::newRow("equal") << true << "com.a" << true << "com.a" << true;
    QTest::newRow("differ") << true << "com.a" << true << "com.b" << false;
    QTest::newRow("case differs") << true << "com.a" << true << "COM.A" << false;
    QTest::newRow("no argument") << true << "com.a" << false << "" << false;
    QTest::newRow("empty argument, empty own") << true << "" << true << "" << false;
    QTest::newRow("no own") << false << "" << true << "com.a" << false;
}

void tst_WireRecords::promotedAppMatches()
{
    QFETCH(bool, hasOwn);
    QFETCH(QString, own);
    QFETCH(bool, hasOther);
    QFETCH(QString, other);
    QFETCH(bool, matches);
    PromotedApp app = linklessApp();
    // Each side is made optional from its row's presence flag, so absence is tested apart from an
    // empty string.
    app.bundleID = hasOwn ? std::optional(own) : std::nullopt;
    QCOMPARE(app.matches(hasOther ? std::optional(other) : std::nullopt), matches);
}

void tst_WireRecords::promotedAppList()
{
    const QJsonArray good = QJsonDocument::fromJson("[" + appJson + "," + appJson + "]").array();
    // decodeArray is all or nothing: one element failing to decode fails the whole list.
    const std::optional<QList<PromotedApp>> apps = QuorixJson::decodeArray<PromotedApp>(good);
    QVERIFY(apps);
    QCOMPARE(apps->size(), 2);
    // An empty array decodes to an empty list, not to a failure.
    QVERIFY(QuorixJson::decodeArray<PromotedApp>(QJsonArray())->isEmpty());

    // One bad element fails the whole list.
    const QJsonArray oneBad =
        QJsonDocument::fromJson("[" + appJson + "," + withMember(appJson, "iconURL", "\"\"") + "]").array();
    QVERIFY(!QuorixJson::decodeArray<PromotedApp>(oneBad));
    // A non-object element such as 3 fails the list, just as an invalid app does.
    QVERIFY(!QuorixJson::decodeArray<PromotedApp>(QJsonDocument::fromJson("[" + appJson + ",3]").array()));
}

// shortID keeps the first eight characters. Shorter IDs come back whole, so a 43-character ID
// gives "abcdefgh".
void tst_WireRecords::shortID_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shortID");
    QTest::newRow("five") << "abcde" << "abcde";
    QTest::newRow("eight") << "abcdefgh" << "abcdefgh";
    QTest::newRow("forty-three") << "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ" << "abcdefgh";
    QTest::newRow("empty") << "" << "";
}

void tst_WireRecords::shortID()
{
    QFETCH(QString, id);
    QFETCH(QString, shortID);
    // The extra parentheses keep the commas in the braced initialiser from splitting the QCOMPARE
    // macro's arguments.
    QCOMPARE((DeviceDescription{id, QString(), QString(), QString()}.shortID()), shortID);
}

// The GUI-less main runs the suite with a core application. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_WireRecords)
#include "tst_WireRecords.moc"
