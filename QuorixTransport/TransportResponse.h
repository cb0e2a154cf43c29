#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The raw HTTP answer a transport hands to the service client: status, header fields under
// lower-case names, body bytes. Compared by value; header order carries no meaning.
struct TransportResponse
{
    TransportResponse() = default;
    // Names are lower-cased; when two names meet after lower-casing, the first one given wins.
    TransportResponse(int status, const std::vector<std::pair<QString, QString>> &headers, QByteArray body);

    // The value of a header field; the asked name is lower-cased first, so "ETag" finds "etag".
    std::optional<QString> header(const QString &name) const;

    int status = 0;
    QMap<QString, QString> headers;
    QByteArray body;

    bool operator==(const TransportResponse &) const = default;
};
