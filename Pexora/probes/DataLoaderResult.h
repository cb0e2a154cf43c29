#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// The outcome of one local HTTP(S) request made by DataLoader. Failures live inside the record:
// a transport error leaves status, headers and data absent and sets errorDescription.
struct DataLoaderResult {
    // The error value that the detail screen shows for a failed fetch.
    struct Error {
        QString domain;
        int code = 0;
        QString localizedDescription;
        friend bool operator==(const Error &, const Error &) = default;
    };

    std::optional<QUrl> url;             // final response URL; the request's URL on failure
    std::optional<int> statusCode;       // absent on failure
    QMap<QString, QString> headers;      // only "content-type", "location", "server"; values <= 1024 chars
    std::optional<QByteArray> data;      // at most the byte cap; absent on failure
    bool wasTruncated = false;           // the body had more bytes than the cap
    std::optional<QString> tlsCommonName;
    std::optional<QString> tlsSubject;
    std::optional<bool> certificateTrusted; // absent without a TLS handshake
    std::optional<QString> errorDescription;

    std::optional<Error> error() const
    {
        if (!errorDescription)
            return std::nullopt;
        return Error{QStringLiteral("Pexora.LocalRequest"), 1, *errorDescription};
    }

    friend bool operator==(const DataLoaderResult &, const DataLoaderResult &) = default;
};
