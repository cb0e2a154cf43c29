#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The outcome of one RTSP probe of one port: the reply that the result describes (the DESCRIBE
// reply when the server gave one in RTSP form, else the OPTIONS reply), reduced to what the scan
// keeps. Kept apart from the probe so the scan engine can hold results without the probe.
struct PXRtspProbeResult {
    QString address;                // the host text the caller gave
    quint16 port = 0;               // the port the caller gave
    std::optional<int> statusCode;  // absent when the status line carries no number
    QMap<QString, QString> headers; // at most "public" and "server", keys lower case
    bool hasVideo = false;          // the reply contains "m=video", ignoring case
    QString responsePrefix;         // the first 16384 characters of the reply

    // The "server" header; absent (null) when the reply had none.
    std::optional<QString> server() const
    {
        const auto it = headers.constFind(QStringLiteral("server"));
        if (it == headers.constEnd())
            return std::nullopt;
        return *it;
    }

    friend bool operator==(const PXRtspProbeResult &, const PXRtspProbeResult &) = default;
};
