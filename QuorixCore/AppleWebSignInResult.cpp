/*
 * Reads the answer that completes a web Sign in with Apple. It requires an "account" object and an
 * "appleUserID" text, then parses the account with AccountSummary::fromJson. decode runs this on
 * JSON bytes through QuorixJson.
 */
#include "QuorixCore/AppleWebSignInResult.h"

#include "QuorixCore/QuorixJsonReader.h"

std::optional<AppleWebSignInResult> AppleWebSignInResult::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    const QJsonObject accountObject = reader.requiredObject(QStringLiteral("account"));
    const QString appleUserID = reader.requiredString(QStringLiteral("appleUserID"));
    if (!reader.ok())
        return std::nullopt;
    // The nested account is read only after both members pass; an account missing any of its
    // strings fails the whole result.
    std::optional<AccountSummary> account = AccountSummary::fromJson(accountObject);
    if (!account)
        return std::nullopt;
    return AppleWebSignInResult{*std::move(account), appleUserID};
}

std::optional<AppleWebSignInResult> AppleWebSignInResult::decode(const QByteArray &json)
{
    return QuorixJson::decode<AppleWebSignInResult>(json);
}
