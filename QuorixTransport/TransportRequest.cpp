/*
 * Keeps header fields as an ordered list and matches names without regard to letter case, so
 * setting a field replaces it at its first position instead of adding a second one.
 */
#include "TransportRequest.h"

#include <algorithm>

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TransportRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    const auto it = std::find_if(headers.begin(), headers.end(),
                                 [&](const auto &field) { return sameName(field.first, name); });
    if (it != headers.end()) {
        // The first match keeps both its position and its original spelling; only its value
        // changes.
        it->second = value;
        // Later fields with the same name are removed. For example, [Accept, X, accept] set as
        // "ACCEPT" becomes [Accept: new value, X].
        headers.erase(std::remove_if(std::next(it), headers.end(),
                                     [&](const auto &field) { return sameName(field.first, name); }),
                      headers.end());
        return;
    }
    // No match: the field is appended with the name exactly as given.
    headers.emplace_back(name, value);
}

bool TransportRequest::hasHeader(const QByteArray &name) const
{
    return header(name).has_value();
}

std::optional<QByteArray> TransportRequest::header(const QByteArray &name) const
{
    // Returns the first match. setHeader leaves no duplicates, but fields placed in headers
    // directly can hold them.
    for (const auto &[fieldName, value] : headers) {
        if (sameName(fieldName, name))
            return value;
    }
    return std::nullopt;
}
