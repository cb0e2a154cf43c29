/*
 * Formats an optional device address as a URL host or an endpoint, bracketing IPv6 literals, and
 * builds a root URL that takes the address only as a host.
 */
#include "Pexora/detail/PXEndpointAddress.h"

namespace PXEndpointAddress {

QString hostText(const std::optional<QString> &address)
{
    if (!address)
        return QString();
    // Any colon marks an IPv6 literal; an address already bracketed is left as it is.
    if (address->contains(QLatin1Char(':')) && !address->startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + *address + QLatin1Char(']');
    return *address;
}

QString endpointText(const std::optional<QString> &address, int port)
{
    const QString host = address ? hostText(address) : QStringLiteral("\u2014");
    return host + QLatin1Char(':') + QString::number(port);
}

std::optional<QUrl> rootURL(const QString &scheme, const std::optional<QString> &address)
{
    QUrl url;
    url.setScheme(scheme);
    if (!address || address->isEmpty())
        return QUrl(scheme + QStringLiteral("://"));
    // StrictMode makes an invalid host leave the URL invalid, which gives none.
    url.setHost(*address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace PXEndpointAddress
