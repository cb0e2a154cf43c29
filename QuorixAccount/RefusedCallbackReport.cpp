/*
 * Builds the warning for a refused callback link from the link's shape alone. QuorixLink supplies
 * the host as written, and QUrl supplies the scheme, path presence and query names.
 */
#include "QuorixAccount/RefusedCallbackReport.h"

#include "QuorixCore/QuorixLink.h"

#include <QStringList>
#include <QUrl>

QString RefusedCallbackReport::warningText(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    // An unparsable link, or one without a scheme, reports "none".
    const QString scheme = url.isValid() && !url.scheme().isEmpty() ? url.scheme() : QStringLiteral("none");
    // The host as the link wrote it (QUrl lower-cases it), since its letter case may be why the
    // link was refused.
    const std::optional<QuorixLink> written = QuorixLink::parse(link);
    QString host = written && written->host() ? *written->host() : QString();
    if (host.isEmpty() && url.isValid())
        host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        host = QStringLiteral("none");
    const QString path = url.isValid() && !url.path().isEmpty() ? QStringLiteral("present") : QStringLiteral("empty");
    QStringList names;
    if (url.isValid() && url.hasQuery()) {
        // Splitting the encoded query on '&' keeps link order; "a=1&b&c=2" gives the names a, b
        // and c, since section up to the first '=' keeps a name without a value whole.
        const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
        for (const QString &item : items) {
            // Stops once maximumNames names are kept, so a link with 20 items lists only the first
            // 16.
            if (names.size() == maximumNames)
                break;
            QString name = item.section(QLatin1Char('='), 0, 0);
            // Commas are encoded so that the ',' used by join below only ever separates names.
            names.append(name.replace(QLatin1Char(','), QLatin1String("%2C")));
        }
    }
    return QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme ") + scheme +
           QStringLiteral(", host ") + host + QStringLiteral(", path ") + path + QStringLiteral(", fields ") +
           names.join(QLatin1Char(','));
}
