/*
 * Returns the account pane's fixed English texts as literals that do not pass through translation.
 */
#include "QuorixUI/AccountPaneText.h"

namespace AccountPaneText {

QString signInOptional()
{
    return QStringLiteral("Sign-in is optional.");
}

QString signInAgain()
{
    return QStringLiteral("Sign in again to use account services.");
}

QString appleSignInUnavailable()
{
    return QStringLiteral("Apple sign-in is not available for this build yet.");
}

QString supportUploadsUnavailable()
{
    return QStringLiteral("Support uploads are unavailable. You can still export logs.");
}

QString offline(bool accountSaved, const QString &hint)
{
    if (accountSaved)
        return QStringLiteral("Offline. Your saved account remains on this device.");
    // The hint follows as given. For example, offline(false, "Connect to sync.") gives "Offline.
    // Connect to sync."; an empty hint leaves "Offline. " with a trailing space.
    return QStringLiteral("Offline. ") + hint;
}

QString deletionMessage()
{
    return QStringLiteral("This removes your account and signs out your devices. Support submissions remain until "
                          "their retention period ends.");
}

} // namespace AccountPaneText
