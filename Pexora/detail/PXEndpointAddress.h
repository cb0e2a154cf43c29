#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// How the detail screen writes a device address into a URL or an endpoint: an IPv6 literal goes
// in brackets, so that "fd77::20" on port 80 reads "[fd77::20]:80" and never "fd77::20:80".
namespace PXEndpointAddress {

// The address as the host part of a URL or endpoint: bracketed when it is an IPv6 literal;
// empty for none.
QString hostText(const std::optional<QString> &address);
// "<host>:<port>", with "—" standing for no address.
QString endpointText(const std::optional<QString> &address, int port);
// The URL of the device's root page: the scheme and the address as its host, nothing else. The
// address is set as a host only, so a path, port or user part in it can never reach the URL.
// No address gives the URL of the scheme alone ("http://"), which the loader refuses; an address
// that is no valid host gives none.
std::optional<QUrl> rootURL(const QString &scheme, const std::optional<QString> &address);

} // namespace PXEndpointAddress
