#pragma once

#include "QuorixCore/AccountSummary.h"

// The answer that completes a Sign in with Apple on the web; read only.
struct AppleWebSignInResult
{
    AccountSummary account;
    QString appleUserID;

    static std::optional<AppleWebSignInResult> fromJson(const QJsonObject &object);
    static std::optional<AppleWebSignInResult> decode(const QByteArray &json);

    bool operator==(const AppleWebSignInResult &) const = default;
};
