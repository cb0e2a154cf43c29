#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The service's receipt for an uploaded log archive.
struct DiagnosticReceipt
{
    QString id;
    // What the user quotes to support.
    QString reference;
    // The service's own text, never parsed.
    QString receivedAt;

    static std::optional<DiagnosticReceipt> fromJson(const QJsonObject &object);
    static std::optional<DiagnosticReceipt> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const DiagnosticReceipt &) const = default;
};
