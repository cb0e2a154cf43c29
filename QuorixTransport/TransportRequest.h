#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// One complete HTTP request as the service client prepares it for a transport: URL, method,
// header fields in the order they were set, body and the time limit in seconds.
struct TransportRequest
{
    QUrl url;
    QByteArray method = "GET";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double timeoutSeconds = 60.0;

    // Sets a field, replacing any field of the same name (names compared without letter case).
    void setHeader(const QByteArray &name, const QByteArray &value);
    bool hasHeader(const QByteArray &name) const;
    std::optional<QByteArray> header(const QByteArray &name) const;

    bool operator==(const TransportRequest &) const = default;
};
