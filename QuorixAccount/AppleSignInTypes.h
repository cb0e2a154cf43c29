#pragma once

#include <QString>

#include <optional>

// One Apple ID request as the native authoriser receives it: the scopes asked for and the values
// the answer is bound to.
struct AppleIDRequest {
    bool requestsEmail = true;
    bool requestsFullName = true;
    // The SHA-256 hex of the raw nonce; Apple echoes it inside the identity token.
    QString nonceHash;
    QString state;
    bool operator==(const AppleIDRequest &) const = default;
};

// What a completed native Apple authorisation hands back.
struct AppleAuthorization {
    QString userID;
    QString identityToken;
    std::optional<QString> authorizationCode;
    std::optional<QString> email;
    std::optional<QString> fullName;
    std::optional<QString> state;
    bool operator==(const AppleAuthorization &) const = default;
};

// The state Apple reports for a user id.
enum class AppleCredentialState { revoked, authorized, notFound, transferred };

// Why a sign-in session adapter could not deliver.
struct SignInSessionError {
    enum class Kind {
        // The platform offers no such sign-in on this system.
        unavailable,
        // The person closed or cancelled the sheet.
        cancelled,
        // The session could not start or ended without an answer.
        invalidResponse,
        failed,
    };
    Kind kind = Kind::failed;
    // A short reason for the log; never user data.
    QString reason;

    QString safeDescription() const;
    bool operator==(const SignInSessionError &) const = default;
};
