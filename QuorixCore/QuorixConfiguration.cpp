/*
 * Derives the production and staging origins from build settings and builds a configuration's API
 * root from its origin and project.
 */
#include "QuorixCore/QuorixConfiguration.h"

#include "QuorixCore/QuorixLink.h"

#include "QuorixBuildSettings.h"

namespace {

// The build setting as an origin, or an empty URL: an empty or unusable setting configures no
// service rather than a half-valid one.
QUrl originFromSetting(const char *setting)
{
    const QString text = QString::fromUtf8(setting);
    const std::optional<QuorixLink> link = QuorixLink::parse(text);
    if (!link)
        return QUrl();
    const QUrl url = link->url();
    // A setting that parses but uses http, user information, a query or a fragment becomes an
    // empty URL.
    return QuorixConfiguration::isServiceOrigin(url) ? url : QUrl();
}

} // namespace

QUrl QuorixConfiguration::productionBaseURL()
{
    // A function-local static is initialized once, thread-safely by the language rules, on the
    // first call; every later call returns that same value.
    static const QUrl url = originFromSetting(QuorixBuildSettings::serviceURL);
    return url;
}

QUrl QuorixConfiguration::stagingBaseURL()
{
    static const QUrl url = originFromSetting(QuorixBuildSettings::stagingServiceURL);
    return url;
}

bool QuorixConfiguration::isServiceOrigin(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QUrl QuorixConfiguration::apiRoot() const
{
    QUrl root = baseURL;
    QString path = root.path(QUrl::FullyEncoded);
    // Each segment is percent-encoded and joined with exactly one slash. Example: base path
    // "/api/" and projectID "a b" give "/api/a%20b/v1"; an empty base path gives "/a%20b/v1".
    for (const QString &segment : {projectID, QStringLiteral("v1")}) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    root.setPath(path, QUrl::StrictMode);
    return root;
}

bool QuorixConfiguration::isServiceConfigured() const
{
    return isServiceOrigin(baseURL);
}
