/*
 * Builds a response whose header names are folded to lower case, and looks fields up the same way.
 */
#include "TransportResponse.h"

TransportResponse::TransportResponse(int status, const std::vector<std::pair<QString, QString>> &headers,
                                     QByteArray body)
    : status(status), body(std::move(body))
{
    for (const auto &[name, value] : headers) {
        const QString key = name.toLower();
        // The first of the clashing names wins. For example, [("ETag","a"), ("etag","b")] stores
        // etag = "a".
        if (!this->headers.contains(key))
            this->headers.insert(key, value);
    }
}

std::optional<QString> TransportResponse::header(const QString &name) const
{
    // A name that is not in the map yields none, not an empty string.
    const auto it = headers.constFind(name.toLower());
    if (it == headers.constEnd())
        return std::nullopt;
    return *it;
}
