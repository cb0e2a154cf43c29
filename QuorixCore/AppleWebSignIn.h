#pragma once

#include "QuorixCore/QuorixError.h"
#include "QuorixCore/QuorixLink.h"

#include <QString>

#include <optional>

// The checks of the links of a web Sign in with Apple.
namespace AppleWebSignIn {

// The host of Apple's web sign-in page, compared exactly.
inline constexpr const char *appleIDWebHost = "appleid.apple.com";
inline constexpr const char *authorizePath = "/auth/authorize";

// Checks the authorize link the service returned: https, Apple's sign-in host, the authorize
// path, no user information, port or fragment, query items with distinct names, and "state" and
// "nonce" equal to the expected values. None when it passes; else QuorixError::invalidResponse().
std::optional<QuorixError> validate(const QuorixLink &link, const QString &state, const QString &nonce);
// The same for a link text: a text that is no link fails as well.
std::optional<QuorixError> validate(const QString &link, const QString &state, const QString &nonce);

// What a callback link says: a refusal, the user's cancellation (no error, no ticket), or the
// ticket to trade for a session.
struct CallbackResult
{
    std::optional<QuorixError> error;
    std::optional<QString> ticket;
    bool operator==(const CallbackResult &) const = default;
};

inline constexpr const char *callbackHost = "callback";

// Checks the link the browser returned on the callback scheme: that scheme (letter case aside),
// host "callback", no path, user information, port or fragment, query items with distinct names,
// "state" equal to the expected state; then "error" = "cancelled" means cancelled, any other
// error value is refused, and otherwise "ticket" must be 43 base64url characters.
CallbackResult parseCallback(const QuorixLink &link, const QString &scheme, const QString &state);
CallbackResult parseCallback(const QString &link, const QString &scheme, const QString &state);

} // namespace AppleWebSignIn
