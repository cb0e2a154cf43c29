#pragma once

#include "QuorixTransport/QuorixTransport.h"

#include <QList>
#include <QSslCertificate>

#include <optional>

// The transport over Qt's network access: every exchange gets its own access manager with no
// cookie store, no cache and no connection reuse; redirects are returned, never followed; TLS is
// always verified against the system's trust store (plus any authority the settings add); answers
// are capped; an idle limit and a whole-exchange limit both apply.
class NetworkTransport : public QuorixTransport
{
public:
    struct Settings
    {
        // Authorities trusted in addition to the system's store (a private deployment, the tests).
        QList<QSslCertificate> extraCaCertificates;
        // The largest answer body read; a longer answer fails the exchange.
        qint64 maxAnswerBytes = 4 * 1024 * 1024;
        // The whole-exchange limit of every upload in place of resourceTimeout(): a test's
        // limit of a few seconds. None: the limit follows the file's size.
        std::optional<double> uploadTimeLimitSeconds;

        bool operator==(const Settings &) const = default;
    };

    NetworkTransport() = default;
    explicit NetworkTransport(Settings settings);

    TransportExchange *send(const TransportRequest &request, std::shared_ptr<UploadFile> uploadFile) override;

    // The whole-exchange limit of an upload: the time the file needs at 32,768 bytes per second,
    // at least 60 seconds. An unknown size counts as 0.
    static double resourceTimeout(qint64 uploadBytes);
    static double resourceTimeout(const QString &filePath);

    const Settings &settings() const { return settings_; }

private:
    Settings settings_;
    // With added authorities: the system's store and those, read once. Empty: the system's
    // store as the TLS layer loads it.
    QList<QSslCertificate> trusted_;
};
