/*
 * Tests version parsing and ordering, and the prerelease and deprecation verdicts that compare an
 * app version with the service's versions. It also tests the JSON form of the service status and
 * of the snapshot that remembers a status together with the bundle, app version and channel it was
 * fetched for. The verdict helpers return an optional bool, which is empty when a version cannot
 * be parsed. rederived recomputes only those two verdicts for another app version. A snapshot
 * hands its status back only for the same bundle and channel, marked provisional and rederived
 * when the app version differs.
 */
#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixCore/ServiceStatus.h"
#include "QuorixCore/VersionNumber.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

// If the text is malformed or its top level is not an object, the result is an empty QJsonObject.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Gives a status with every field set, which cases then change field by field.
ServiceStatus sampleStatus()
{
    return ServiceStatus{QStringLiteral("quorix"), QStringLiteral("pexora"), QStringLiteral("1.2.0"),
                         QStringLiteral("1.0"), false, false, true, true};
}

} // namespace

// Version numbers, the version verdicts, the service status and its remembered snapshot.
class tst_ServiceStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseVersion_data();
    void parseVersion();
    void isNewer_data();
    void isNewer();
    void verdicts_data();
    void verdicts();
    void rederived();
    void statusJson_data();
    void statusJson();
    void statusEncoding();
    void snapshotReading();
    void snapshotJson();
    void snapshotRequiresEveryKey_data();
    void snapshotRequiresEveryKey();
};

void tst_ServiceStatus::parseVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("components"); // empty: no result
    // One or two pieces are padded with zeros to three.
    QTest::newRow("1") << "1" << QList<int>{1, 0, 0};
    QTest::newRow("1.2") << "1.2" << QList<int>{1, 2, 0};
    QTest::newRow("1.2.3") << "1.2.3" << QList<int>{1, 2, 3};
    QTest::newRow("leading zeros") << "01.002.3" << QList<int>{1, 2, 3};
    // At most nine digits per piece: 999999999 is taken, but ten digits are refused even though
    // 1234567890 would still fit in a 32-bit int.
    QTest::newRow("nine digits") << "999999999.0.1" << QList<int>{999999999, 0, 1};
    QTest::newRow("four pieces") << "1.2.3.4" << QList<int>{};
    QTest::newRow("doubled dot") << "1..2" << QList<int>{};
    QTest::newRow("leading dot") << ".1" << QList<int>{};
    QTest::newRow("trailing dot") << "1." << QList<int>{};
    QTest::newRow("empty") << "" << QList<int>{};
    QTest::newRow("suffix") << "1.2b" << QList<int>{};
    QTest::newRow("plus") << "+1.2" << QList<int>{};
    QTest::newRow("minus") << "-1" << QList<int>{};
    QTest::newRow("trailing blank") << "1.2 " << QList<int>{};
    QTest::newRow("ten digits") << "1234567890" << QList<int>{};
    // Only ASCII digits count; a digit from another script makes the whole text unparsable.
    QTest::newRow("non-ascii digit") << QStringLiteral("1.\u0662") << QList<int>{};
}

void tst_ServiceStatus::parseVersion()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, components);
    const std::optional<VersionNumber::Components> parsed = VersionNumber::parse(text);
    if (components.isEmpty()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    // Components is copied into a QList, so the comparison needs only that it can be iterated.
    QCOMPARE(QList<int>(parsed->begin(), parsed->end()), components);
}

void tst_ServiceStatus::isNewer_data()
{
    QTest::addColumn<QList<int>>("a");
    QTest::addColumn<QList<int>>("b");
    QTest::addColumn<bool>("newer");
    // The lists are compared piece by piece, and when one is a prefix of the other the longer
    // counts as newer. So {1,2,0} is newer than {1,2}, and {1} is newer than an empty list, while
    // {1,2} is not newer than {1,2,0}.
    QTest::newRow("shorter than padded") << QList<int>{1, 2} << QList<int>{1, 2, 0} << false;
    QTest::newRow("padded than shorter") << QList<int>{1, 2, 0} << QList<int>{1, 2} << true;
    QTest::newRow("equal") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << false;
    QTest::newRow("greater minor") << QList<int>{1, 3, 0} << QList<int>{1, 2, 9} << true;
    QTest::newRow("smaller major") << QList<int>{0, 9, 9} << QList<int>{1, 0, 0} << false;
    QTest::newRow("empty b") << QList<int>{1} << QList<int>{} << true;
}

void tst_ServiceStatus::isNewer()
{
    QFETCH(QList<int>, a);
    QFETCH(QList<int>, b);
    QFETCH(bool, newer);
    QCOMPARE(VersionNumber::isNewer(VersionNumber::Components(a.begin(), a.end()),
                                    VersionNumber::Components(b.begin(), b.end())),
             newer);
}

void tst_ServiceStatus::verdicts_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<bool>("hasOther");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("prerelease"); // -1: none, 0 false, 1 true
    QTest::addColumn<int>("deprecated");
    // Both verdicts use the same other version. Prerelease means the app is newer than it,
    // deprecated means the app is older than it, so 1.2.0 against 1.1.9 gives prerelease only.
    QTest::newRow("newer than production") << "1.2.0" << true << "1.1.9" << 1 << 0;
    QTest::newRow("same version") << "1.2" << true << "1.2.0" << 0 << 0;
    QTest::newRow("older than minimum") << "1.2.0" << true << "1.3" << 0 << 1;
    // An absent, empty or blank other version leaves nothing to compare with: prerelease is true
    // and deprecated is false.
    QTest::newRow("absent") << "1.2" << false << "" << 1 << 0;
    QTest::newRow("empty") << "1.2" << true << "" << 1 << 0;
    QTest::newRow("only blanks") << "1.2" << true << " \t\n " << 1 << 0;
    // Blanks around the other version are trimmed before parsing, but blanks in the app version
    // are not: "1.2 " leaves both verdicts empty.
    QTest::newRow("blanks around") << "1.2" << true << "  1.2\n" << 0 << 0;
    QTest::newRow("unparsable other") << "1.2" << true << "1.x" << -1 << -1;
    QTest::newRow("app with trailing blank") << "1.2 " << true << "1.0" << -1 << -1;
    // With an unparsable app version, even an absent other version gives no verdict.
    QTest::newRow("unparsable app, no other") << "x" << false << "" << -1 << -1;
}

void tst_ServiceStatus::verdicts()
{
    QFETCH(QString, app);
    QFETCH(bool, hasOther);
    QFETCH(QString, other);
    QFETCH(int, prerelease);
    QFETCH(int, deprecated);
    const std::optional<QString> version = hasOther ? std::optional(other) : std::nullopt;
    const auto expected = [](int value) { return value < 0 ? std::optional<bool>() : std::optional<bool>(value == 1); };
    QCOMPARE(VersionNumber::isPrerelease(app, version), expected(prerelease));
    QCOMPARE(VersionNumber::isDeprecated(app, version), expected(deprecated));
}

void tst_ServiceStatus::rederived()
{
    ServiceStatus status = sampleStatus();
    status.productionVersion = QStringLiteral("1.2");
    status.minimumVersion = QStringLiteral("1.1");

    // 1.3 is above the production version 1.2 and not below the minimum 1.1.
    const ServiceStatus newer = status.rederived(QStringLiteral("1.3"));
    QCOMPARE(newer.isPrerelease, std::optional(true));
    QCOMPARE(newer.isDeprecated, std::optional(false));
    // The verdicts are copied back from the original, so what is left to compare shows that
    // rederived touched no other field.
    ServiceStatus rest = newer;
    rest.isPrerelease = status.isPrerelease;
    rest.isDeprecated = status.isDeprecated;
    QCOMPARE(rest, status);

    // 1.0.9 is below production 1.2 and below minimum 1.1.
    const ServiceStatus old = status.rederived(QStringLiteral("1.0.9"));
    QCOMPARE(old.isPrerelease, std::optional(false));
    QCOMPARE(old.isDeprecated, std::optional(true));

    QCOMPARE(status.rederived(QStringLiteral("1.x")).isPrerelease, std::optional<bool>());

    // Without a prerelease verdict there are no verdicts at all, even a deprecated one.
    status.isPrerelease = std::nullopt;
    status.isDeprecated = true;
    // 0.1 is below the minimum 1.1, yet with no prerelease verdict going in, both verdicts come
    // back empty.
    const ServiceStatus none = status.rederived(QStringLiteral("0.1"));
    QCOMPARE(none.isPrerelease, std::optional<bool>());
    QCOMPARE(none.isDeprecated, std::optional<bool>());
}

void tst_ServiceStatus::statusJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    // Nulls count as absent and unknown keys are ignored. A known key of the wrong JSON type, a
    // top level that is not an object, malformed text or no bytes make decode fail.
    QTest::newRow("empty object: defaults") << QByteArray("{}") << true;
    QTest::newRow("nulls read as absent") << QByteArray(R"({"service":null,"isPrerelease":null,"accountConfigured":null,"diagnosticsEnabled":null})") << true;
    QTest::newRow("unknown keys ignored") << QByteArray(R"({"extra":[1,2],"future":{"a":1}})") << true;
    QTest::newRow("full") << QByteArray(R"({"service":"quorix","project":"pexora","productionVersion":"1.2.0","minimumVersion":"1.0","isPrerelease":false,"isDeprecated":false,"accountConfigured":true,"diagnosticsEnabled":true})") << true;
    QTest::newRow("number for a text") << QByteArray(R"({"productionVersion":1.2})") << false;
    QTest::newRow("text for a Boolean") << QByteArray(R"({"isDeprecated":"true"})") << false;
    QTest::newRow("number for a Boolean") << QByteArray(R"({"accountConfigured":1})") << false;
    QTest::newRow("array for a text") << QByteArray(R"({"service":["quorix"]})") << false;
    QTest::newRow("top-level array") << QByteArray("[]") << false;
    QTest::newRow("malformed") << QByteArray(R"({"service":)") << false;
    QTest::newRow("empty bytes") << QByteArray() << false;
}

void tst_ServiceStatus::statusJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const std::optional<ServiceStatus> status = ServiceStatus::decode(json);
    QCOMPARE(status.has_value(), decodes);
    if (!status)
        return;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Defaults are read off the source object: accountConfigured is false and diagnosticsEnabled
    // is true when the key is absent or null.
    QCOMPARE(status->accountConfigured, object.value(QStringLiteral("accountConfigured")).toBool(false));
    QCOMPARE(status->diagnosticsEnabled, object.value(QStringLiteral("diagnosticsEnabled")).toBool(true));
    // service is set exactly when the source holds a string there, so a null leaves it empty.
    QCOMPARE(status->service.has_value(), object.value(QStringLiteral("service")).isString());
    // Encoding and decoding again must give an equal status for every row that decoded.
    QCOMPARE(ServiceStatus::decode(status->encode()), status);
}

void tst_ServiceStatus::statusEncoding()
{
    ServiceStatus status = sampleStatus();
    status.minimumVersion = std::nullopt;
    status.isDeprecated = std::nullopt;
    // Unset optionals are left out of the JSON rather than written as null, while a false
    // isPrerelease is still written.
    const QJsonObject object = status.toJson();
    QVERIFY(!object.contains(QStringLiteral("minimumVersion")));
    QVERIFY(!object.contains(QStringLiteral("isDeprecated")));
    QCOMPARE(object.value(QStringLiteral("isPrerelease")), QJsonValue(false));

    // A default-built status writes only its two plain Booleans; keys() returns them sorted.
    const QJsonObject defaults = ServiceStatus().toJson();
    QCOMPARE(defaults.keys(), QStringList({QStringLiteral("accountConfigured"), QStringLiteral("diagnosticsEnabled")}));
    QCOMPARE(defaults.value(QStringLiteral("accountConfigured")), QJsonValue(false));
    QCOMPARE(defaults.value(QStringLiteral("diagnosticsEnabled")), QJsonValue(true));
}

void tst_ServiceStatus::snapshotReading()
{
    ServiceStatus status = sampleStatus();
    status.productionVersion = QStringLiteral("1.1");
    status.minimumVersion = QStringLiteral("1.0");
    // A snapshot taken for version 1.0 of one bundle on the direct channel.
    const ServiceSnapshot snapshot{status, QStringLiteral("com.vornel.Pexora"), QStringLiteral("1.0"),
                                   DistributionChannel::direct(), QDateTime::currentDateTimeUtc()};
    ClientIdentity identity{QStringLiteral("com.vornel.Pexora"), QStringLiteral("1.0"), QStringLiteral("7"),
                            DistributionChannel::direct(), ClientPlatform::macos};

    // The same bundle, version and channel get the stored status back unchanged and not
    // provisional.
    QCOMPARE(snapshot.statusFor(identity), std::optional(ServiceSnapshot::Reading{status, false}));

    identity.version = QStringLiteral("1.1");
    // A different app version still gets a reading. It is marked provisional and its verdicts are
    // rederived for 1.1, which equals production 1.1, so the app is not a prerelease.
    const std::optional<ServiceSnapshot::Reading> newer = snapshot.statusFor(identity);
    QVERIFY(newer);
    QVERIFY(newer->isProvisional);
    QCOMPARE(newer->status, status.rederived(QStringLiteral("1.1")));
    QCOMPARE(newer->status.isPrerelease, std::optional(false));

    // A different channel, or a different bundle, gets no reading at all.
    identity.channel = DistributionChannel::appStore();
    QVERIFY(!snapshot.statusFor(identity));
    identity.channel = DistributionChannel::direct();
    identity.bundleID = QStringLiteral("com.vornel.Other");
    QVERIFY(!snapshot.statusFor(identity));
}

void tst_ServiceStatus::snapshotJson()
{
    // 2001-01-01 00:00:00 UTC is zero; a second and a half later is 1.5.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    ServiceSnapshot snapshot{sampleStatus(), QStringLiteral("com.vornel.Pexora"), QStringLiteral("1.0"),
                             DistributionChannel::direct(), reference.addMSecs(1500)};
    QJsonObject object = snapshot.toJson();
    QCOMPARE(object.value(QStringLiteral("checkedAt")), QJsonValue(1.5));
    QCOMPARE(object.value(QStringLiteral("channel")), QJsonValue(QStringLiteral("direct")));
    QVERIFY(object.value(QStringLiteral("status")).isObject());
    // A round trip through encode and decode keeps every field, including the half second in
    // checkedAt.
    QCOMPARE(ServiceSnapshot::decode(snapshot.encode()), std::optional(snapshot));

    // 788918400 s after the reference is 2026-01-01: 25 years with 6 leap days make 9131 days, and
    // 9131 × 86400 = 788918400. An empty channel reads as unspecified, and an empty status object
    // reads as a default status.
    const std::optional<ServiceSnapshot> known = ServiceSnapshot::fromJson(objectOf(
        R"({"status":{},"bundleID":"b","appVersion":"1","channel":"","checkedAt":788918400})"));
    QVERIFY(known);
    QCOMPARE(known->checkedAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()));
    QCOMPARE(known->channel, DistributionChannel::unspecified());
    QCOMPARE(known->status, ServiceStatus());

    // A negative time lands before the reference: -86400.25 s is one day and 250 ms earlier.
    const std::optional<ServiceSnapshot> before = ServiceSnapshot::fromJson(objectOf(
        R"({"status":{},"bundleID":"b","appVersion":"1","channel":"","checkedAt":-86400.25})"));
    QVERIFY(before);
    QCOMPARE(before->checkedAt, reference.addMSecs(-86400250));
}

void tst_ServiceStatus::snapshotRequiresEveryKey_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row drops, nulls or mistypes one key, or nests a status that fails to decode; any one
    // of these rejects the whole snapshot.
    QTest::newRow("no status") << QByteArray(R"({"bundleID":"b","appVersion":"1","channel":"d","checkedAt":1})");
    QTest::newRow("null status") << QByteArray(R"({"status":null,"bundleID":"b","appVersion":"1","channel":"d","checkedAt":1})");
    QTest::newRow("no bundleID") << QByteArray(R"({"status":{},"appVersion":"1","channel":"d","checkedAt":1})");
    QTest::newRow("no appVersion") << QByteArray(R"({"status":{},"bundleID":"b","channel":"d","checkedAt":1})");
    QTest::newRow("no channel") << QByteArray(R"({"status":{},"bundleID":"b","appVersion":"1","checkedAt":1})");
    QTest::newRow("no checkedAt") << QByteArray(R"({"status":{},"bundleID":"b","appVersion":"1","channel":"d"})");
    QTest::newRow("text checkedAt") << QByteArray(R"({"status":{},"bundleID":"b","appVersion":"1","channel":"d","checkedAt":"2026-01-01T00:00:00Z"})");
    // 1e300 seconds lies far outside what QDateTime can hold, so the value cannot become a date.
    QTest::newRow("absurd checkedAt") << QByteArray(R"({"status":{},"bundleID":"b","appVersion":"1","channel":"d","checkedAt":1e300})");
    QTest::newRow("bad nested status") << QByteArray(R"({"status":{"isDeprecated":"no"},"bundleID":"b","appVersion":"1","channel":"d","checkedAt":1})");
    QTest::newRow("number channel") << QByteArray(R"({"status":{},"bundleID":"b","appVersion":"1","channel":3,"checkedAt":1})");
}

void tst_ServiceStatus::snapshotRequiresEveryKey()
{
    QFETCH(QByteArray, json);
    QVERIFY(!ServiceSnapshot::decode(json));
}

QTEST_GUILESS_MAIN(tst_ServiceStatus)
#include "tst_ServiceStatus.moc"
