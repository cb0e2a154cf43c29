/*
 * Converts the service's account between a JSON object and bytes. fromJson reads three required
 * strings through one reader, and toJson writes the same three keys. decode and encode wrap these
 * with QuorixJson.
 */
#include "QuorixCore/AccountSummary.h"

#include "QuorixCore/QuorixJsonReader.h"

std::optional<AccountSummary> AccountSummary::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    AccountSummary account{
        reader.requiredString(QStringLiteral("accountID")),
        reader.requiredString(QStringLiteral("email")),
        reader.requiredString(QStringLiteral("name")),
    };
    // One ok() check after all three reads; if any string is missing, there is no account.
    if (!reader.ok())
        return std::nullopt;
    return account;
}

std::optional<AccountSummary> AccountSummary::decode(const QByteArray &json)
{
    return QuorixJson::decode<AccountSummary>(json);
}

QJsonObject AccountSummary::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
}

QByteArray AccountSummary::encode() const
{
    return QuorixJson::encode(toJson());
}
