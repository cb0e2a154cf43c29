/*
 * Parses and checks the update feed and orders versions. parse rejects oversized or non-object
 * JSON, then checks version, optional build and page in turn, stopping at the first failure with
 * its reason. isValidVersion and isDigits limit every numeric part to nine digits, so the
 * toLongLong conversions in components and isNewer cannot overflow qint64.
 */
#include "Pexora/app/PXUpdateFeed.h"

#include "Pexora/app/PXLinks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

constexpr int maxComponentDigits = 9;
constexpr int maxBuildDigits = 9;
constexpr int maxUrlLength = 2048;

bool isDigits(const QString &text, int maxLength)
{
    // Empty text fails, so "1..2" and a trailing dot make a version invalid.
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QList<qint64> components(const QString &version)
{
    QList<qint64> numbers;
    // Only reached after isValidVersion passed, so each part is 1 to 9 digits and fits in qint64.
    for (const QString &part : version.split(u'.'))
        numbers.append(part.toLongLong());
    return numbers;
}

} // namespace

std::optional<PXUpdateFeed::Item> PXUpdateFeed::parse(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &reason) -> std::optional<Item> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (json.size() > maxFeedBytes)
        return fail(QStringLiteral("feed too large"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("feed is not a JSON object"));
    const QJsonObject object = document.object();

    Item item;
    item.version = object.value(QLatin1String("version")).toString();
    if (!isValidVersion(item.version))
        return fail(QStringLiteral("feed version missing or malformed"));
    const QJsonValue build = object.value(QLatin1String("build"));
    // A missing build is allowed and leaves item.build empty; a present non-string value becomes
    // an empty string and fails the digit check.
    if (!build.isUndefined()) {
        item.build = build.toString();
        if (!isDigits(item.build, maxBuildDigits))
            return fail(QStringLiteral("feed build malformed"));
    }
    const QString page = object.value(QLatin1String("page")).toString();
    // The length cap bounds what QUrl has to parse from the feed.
    if (page.isEmpty() || page.size() > maxUrlLength)
        return fail(QStringLiteral("feed download page missing"));
    item.downloadPage = QUrl(page, QUrl::StrictMode);
    // The page goes to the browser: only a well-formed secure web address is ever handed on.
    if (!item.downloadPage.isValid() || item.downloadPage.scheme() != QLatin1String("https")
        || item.downloadPage.host().isEmpty())
        return fail(QStringLiteral("feed download page is not an https address"));
    return item;
}

bool PXUpdateFeed::isValidVersion(const QString &version)
{
    const QStringList parts = version.split(u'.');
    if (parts.size() > maxVersionComponents)
        return false;
    for (const QString &part : parts) {
        if (!isDigits(part, maxComponentDigits))
            return false;
    }
    return true;
}

int PXUpdateFeed::compareVersions(const QString &a, const QString &b)
{
    const bool validA = isValidVersion(a);
    const bool validB = isValidVersion(b);
    if (!validA || !validB)
        return int(validA) - int(validB);
    const QList<qint64> x = components(a);
    const QList<qint64> y = components(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 u = i < x.size() ? x[i] : 0;
        const qint64 v = i < y.size() ? y[i] : 0;
        if (u != v)
            return u < v ? -1 : 1;
    }
    return 0;
}

bool PXUpdateFeed::isNewer(const Item &item, const QString &currentVersion, const QString &currentBuild)
{
    const int order = compareVersions(item.version, currentVersion);
    if (order != 0)
        return order > 0;
    // Example: 1.2 and 1.2.0 compare equal, so feed build 57 against current 56 decides: newer.
    if (item.build.isEmpty() || !isDigits(currentBuild, maxBuildDigits))
        return false;
    return item.build.toLongLong() > currentBuild.toLongLong();
}

bool PXUpdateFeed::isAcceptableFeedURL(const QUrl &url)
{
    return PXLinks::isServiceAddress(url);
}
