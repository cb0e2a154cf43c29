#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The service's account, sent after a sign-in, on request and with a check-in.
struct AccountSummary
{
    QString accountID;
    QString email;
    QString name;

    static std::optional<AccountSummary> fromJson(const QJsonObject &object);
    static std::optional<AccountSummary> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const AccountSummary &) const = default;
};
