#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in account as this device keeps it (one keychain item of exactly this JSON object).
struct StoredAccount
{
    QString accountID;
    // The bearer token; empty when the account has no session and must sign in again.
    QString token;
    QString appleUserID;
    QString email;
    QString name;

    bool hasSession() const { return !token.isEmpty(); }

    static std::optional<StoredAccount> fromJson(const QJsonObject &object);
    static std::optional<StoredAccount> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const StoredAccount &) const = default;
};
