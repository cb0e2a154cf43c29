/*
 * Maps each sign-in session error kind to a fixed log label; the free-text reason never appears in
 * it.
 */
#include "QuorixAccount/AppleSignInTypes.h"

QString SignInSessionError::safeDescription() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("SignInSessionError.unavailable");
    case Kind::cancelled:
        return QStringLiteral("SignInSessionError.cancelled");
    case Kind::invalidResponse:
        return QStringLiteral("SignInSessionError.invalidResponse");
    // failed breaks out so that the return after the switch also covers any value outside the
    // listed kinds.
    case Kind::failed:
        break;
    }
    return QStringLiteral("SignInSessionError.failed");
}
