/*
 * Moves the signed-in account to and from a JSON object of five string keys, each required.
 * fromJson gives nothing when the reader reports any failure, so a partial account is never
 * returned; toJson writes all five keys, the token even when it is empty.
 */
#include "QuorixCore/StoredAccount.h"

#include "QuorixCore/QuorixJsonReader.h"

std::optional<StoredAccount> StoredAccount::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    StoredAccount account{
        reader.requiredString(QStringLiteral("accountID")),
        reader.requiredString(QStringLiteral("token")),
        reader.requiredString(QStringLiteral("appleUserID")),
        reader.requiredString(QStringLiteral("email")),
        reader.requiredString(QStringLiteral("name")),
    };
    // The account built from failed reads is discarded here.
    if (!reader.ok())
        return std::nullopt;
    return account;
}

std::optional<StoredAccount> StoredAccount::decode(const QByteArray &json)
{
    return QuorixJson::decode<StoredAccount>(json);
}

QJsonObject StoredAccount::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("token"), token},
        {QStringLiteral("appleUserID"), appleUserID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
}

QByteArray StoredAccount::encode() const
{
    return QuorixJson::encode(toJson());
}
