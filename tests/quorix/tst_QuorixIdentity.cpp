/*
 * Checks how a client describes itself to the service and where that service lives. Distribution
 * channels, platform names and bundle-derived identities are matched against exact raw strings,
 * JSON values and equality. QuorixConfiguration is checked for how it builds the versioned API
 * root and which base URLs count as a usable service origin. Each data function feeds rows to the
 * slot of the same name through QFETCH.
 */
#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/ClientPlatform.h"
#include "QuorixCore/DictionaryBundleInformation.h"
#include "QuorixCore/DistributionChannel.h"
#include "QuorixCore/QuorixConfiguration.h"

#include <QJsonValue>
#include <QTest>

// Configuration, client identity, distribution channel and platform.
class tst_QuorixIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelIsDirect_data();
    void channelIsDirect();
    void channelConstantsAndJson();
    void platformRawValues_data();
    void platformRawValues();
    void identityFromBundle_data();
    void identityFromBundle();
    void identitiesDifferingInPlatformAreUnequal();
    void apiRoot_data();
    void apiRoot();
    void plainBuildConfiguresNoService();
    void serviceOrigin_data();
    void serviceOrigin();
};

// Only the exact strings "direct" and "mac-direct" count as direct. Rows with other capitalisation
// or a surrounding blank check that the comparison neither folds case nor trims.
void tst_QuorixIdentity::channelIsDirect_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("direct");
    QTest::newRow("direct") << "direct" << true;
    QTest::newRow("mac-direct") << "mac-direct" << true;
    QTest::newRow("Direct") << "Direct" << false;
    QTest::newRow("MAC-DIRECT") << "MAC-DIRECT" << false;
    QTest::newRow("direct with blank") << "direct " << false;
    QTest::newRow("leading blank") << " mac-direct" << false;
    QTest::newRow("app-store") << "app-store" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_QuorixIdentity::channelIsDirect()
{
    QFETCH(QString, raw);
    QFETCH(bool, direct);
    QCOMPARE(DistributionChannel(raw).isDirect(), direct);
}

void tst_QuorixIdentity::channelConstantsAndJson()
{
    // Each named constant wraps a fixed lowercase raw string, and unspecified() wraps an empty
    // string. A channel built from the same text must therefore equal the constant and hash the
    // same.
    QCOMPARE(DistributionChannel::appStore().rawValue(), QStringLiteral("app-store"));
    QCOMPARE(DistributionChannel::direct().rawValue(), QStringLiteral("direct"));
    QCOMPARE(DistributionChannel::ios().rawValue(), QStringLiteral("ios"));
    QCOMPARE(DistributionChannel::tvos().rawValue(), QStringLiteral("tvos"));
    QCOMPARE(DistributionChannel::visionos().rawValue(), QStringLiteral("visionos"));
    QCOMPARE(DistributionChannel::unspecified().rawValue(), QString());
    QCOMPARE(DistributionChannel(QStringLiteral("direct")), DistributionChannel::direct());
    QCOMPARE(qHash(DistributionChannel(QStringLiteral("x"))), qHash(DistributionChannel(QStringLiteral("x"))));

    // Any string decodes; anything else does not.
    QCOMPARE(DistributionChannel::fromJson(QJsonValue(QStringLiteral("watch-sideload"))),
             std::optional(DistributionChannel(QStringLiteral("watch-sideload"))));
    // An empty JSON string still decodes, to the unspecified channel rather than to nothing. Only
    // non-string values such as a number or null yield an empty optional.
    QCOMPARE(DistributionChannel::fromJson(QJsonValue(QString())), std::optional(DistributionChannel::unspecified()));
    QVERIFY(!DistributionChannel::fromJson(QJsonValue(3)));
    QVERIFY(!DistributionChannel::fromJson(QJsonValue(QJsonValue::Null)));
    QCOMPARE(DistributionChannel::direct().toJson(), QJsonValue(QStringLiteral("direct")));
}

// Only the four lowercase names are known. "macOS" fails, so the lookup is case-sensitive, and an
// unknown raw value must be rejected the same way from text and from JSON.
void tst_QuorixIdentity::platformRawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("known");
    for (const char *name : {"macos", "ios", "tvos", "visionos"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    QTest::newRow("watchos") << "watchos" << false;
    QTest::newRow("macOS") << "macOS" << false;
    QTest::newRow("linux") << "linux" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_QuorixIdentity::platformRawValues()
{
    QFETCH(QString, raw);
    QFETCH(bool, known);
    const std::optional<ClientPlatform> platform = clientPlatformFromRawValue(raw);
    QCOMPARE(platform.has_value(), known);
    QCOMPARE(clientPlatformFromJson(QJsonValue(raw)).has_value(), known);
    // For a known platform, rawValue and toJson must reproduce exactly the input text, so parsing
    // and printing round-trip.
    if (known) {
        QCOMPARE(rawValue(*platform), raw);
        QCOMPARE(toJson(*platform), QJsonValue(raw));
    }
}

// Each row gives a bundle dictionary and the identity fields expected from it. A missing or
// non-text entry yields an empty string for that field.
void tst_QuorixIdentity::identityFromBundle_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("channel");

    const QVariantMap full{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.vornel.Pexora")},
                           {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.2.0")},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral("42")},
                           {QStringLiteral("QuorixDistributionChannel"), QStringLiteral("direct")}};
    QTest::newRow("full") << full << "com.vornel.Pexora" << "1.2.0" << "42" << "direct";

    QVariantMap noChannel = full;
    noChannel.remove(QStringLiteral("QuorixDistributionChannel"));
    QTest::newRow("no channel") << noChannel << "com.vornel.Pexora" << "1.2.0" << "42" << "";

    // Keys holding a double, an int and a bool are read as absent, not converted. 1.2 does not
    // become "1.2" and 42 does not become "42", so all three fields come out empty.
    QVariantMap numeric = full;
    numeric.insert(QStringLiteral("CFBundleShortVersionString"), 1.2);
    numeric.insert(QStringLiteral("CFBundleVersion"), 42);
    numeric.insert(QStringLiteral("QuorixDistributionChannel"), true);
    QTest::newRow("numbers are not texts") << numeric << "com.vornel.Pexora" << "" << "" << "";

    QVariantMap noIdentifier = full;
    noIdentifier.remove(QStringLiteral("CFBundleIdentifier"));
    QTest::newRow("no identifier") << noIdentifier << "" << "1.2.0" << "42" << "direct";

    // The channel text " Direct " is kept as given, and isDirect() is false for it.
    QVariantMap untrimmed = full;
    untrimmed.insert(QStringLiteral("QuorixDistributionChannel"), QStringLiteral(" Direct "));
    QTest::newRow("no trimming or folding") << untrimmed << "com.vornel.Pexora" << "1.2.0" << "42" << " Direct ";

    QTest::newRow("empty bundle") << QVariantMap() << "" << "" << "" << "";
}

void tst_QuorixIdentity::identityFromBundle()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, bundleID);
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, channel);

    const ClientIdentity identity = ClientIdentity::fromBundle(DictionaryBundleInformation(info));
    // The expected platform is always macos, whatever the dictionary holds, so fromBundle sets the
    // platform itself rather than reading it from the bundle.
    const ClientIdentity expected{bundleID, version, build, DistributionChannel(channel), ClientPlatform::macos};
    QCOMPARE(identity, expected);
    // A missing channel must equal the unspecified constant and must never count as direct.
    if (channel.isEmpty()) {
        QCOMPARE(identity.channel, DistributionChannel::unspecified());
        QVERIFY(!identity.channel.isDirect());
    }
}

// Equality covers the platform as well as the four text and channel fields. The info key read for
// the channel is also pinned here.
void tst_QuorixIdentity::identitiesDifferingInPlatformAreUnequal()
{
    const ClientIdentity mac{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"),
                             DistributionChannel::direct(), ClientPlatform::macos};
    ClientIdentity ios = mac;
    ios.platform = ClientPlatform::ios;
    QVERIFY(mac != ios);
    QCOMPARE(QString::fromLatin1(ClientIdentity::channelInfoKey), QStringLiteral("QuorixDistributionChannel"));
}

// The API root is the base URL, then the project, then "v1". A trailing slash on the base is not
// doubled, and an existing base path is kept before the project.
void tst_QuorixIdentity::apiRoot_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("root");
    QTest::newRow("origin") << "https://service.example" << "pexora" << "https://service.example/pexora/v1";
    QTest::newRow("origin with slash") << "https://service.example/" << "pexora" << "https://service.example/pexora/v1";
    QTest::newRow("with path") << "https://service.example/api" << "pexora" << "https://service.example/api/pexora/v1";
    QTest::newRow("loopback port") << "https://127.0.0.1:8443" << "pexora" << "https://127.0.0.1:8443/pexora/v1";
}

void tst_QuorixIdentity::apiRoot()
{
    QFETCH(QString, base);
    QFETCH(QString, project);
    QFETCH(QString, root);
    const QuorixConfiguration configuration{project, QUrl(base), QStringLiteral("com.vornel.pexora")};
    const QUrl apiRoot = configuration.apiRoot();
    QCOMPARE(apiRoot.toString(), root);
    QVERIFY(!apiRoot.path().endsWith(QLatin1Char('/')));
    // When the base has no path or only "/", the root path must split into exactly the project and
    // "v1", with no empty segments.
    if (QUrl(base).path().size() <= 1)
        QCOMPARE(apiRoot.path().split(QLatin1Char('/'), Qt::SkipEmptyParts), QStringList({project, QStringLiteral("v1")}));
}

void tst_QuorixIdentity::plainBuildConfiguresNoService()
{
    // An origin comes only from the build settings, and only when it is an https origin: a plain
    // build (both settings empty) configures no service at all.
    const auto expected = [](const char *setting) {
        const QUrl url(QString::fromUtf8(setting));
        return QuorixConfiguration::isServiceOrigin(url) ? url : QUrl();
    };
    QCOMPARE(QuorixConfiguration::productionBaseURL(), expected(PX_PEXORA_SERVICE_URL));
    QCOMPARE(QuorixConfiguration::stagingBaseURL(), expected(PX_PEXORA_SERVICE_STAGING_URL));
    const QuorixConfiguration configuration{QStringLiteral("pexora"), QuorixConfiguration::productionBaseURL(),
                                            QStringLiteral("com.vornel.pexora")};
    QCOMPARE(configuration.isServiceConfigured(), !expected(PX_PEXORA_SERVICE_URL).isEmpty());
    // With an empty build setting, the production base URL is empty, so a configuration built from
    // it is not configured.
    if (QByteArray(PX_PEXORA_SERVICE_URL).isEmpty())
        QVERIFY(QuorixConfiguration::productionBaseURL().isEmpty());
}

// A usable origin uses https and has a host, with no user info, query or fragment. An IP literal
// with a port qualifies, while http, "https:" with no host and an empty string do not.
void tst_QuorixIdentity::serviceOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https origin") << "https://service.example" << true;
    QTest::newRow("loopback") << "https://127.0.0.1:4443" << true;
    QTest::newRow("http") << "http://service.example" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no host") << "https:" << false;
    QTest::newRow("user") << "https://me@service.example" << false;
    QTest::newRow("query") << "https://service.example?x=1" << false;
    QTest::newRow("fragment") << "https://service.example#x" << false;
}

void tst_QuorixIdentity::serviceOrigin()
{
    QFETCH(QString, url);
    QFETCH(bool, usable);
    QCOMPARE(QuorixConfiguration::isServiceOrigin(QUrl(url)), usable);
    // isServiceConfigured follows isServiceOrigin of the base URL alone. The empty third argument
    // does not make a usable origin unconfigured.
    const QuorixConfiguration configuration{QStringLiteral("pexora"), QUrl(url), QString()};
    QCOMPARE(configuration.isServiceConfigured(), usable);
}

QTEST_GUILESS_MAIN(tst_QuorixIdentity)
#include "tst_QuorixIdentity.moc"
