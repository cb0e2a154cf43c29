/*
 * Supplies the authoriser for a system without native Sign in with Apple. Its perform answers each
 * request with an unavailable error, posted to the event loop rather than given inside the call.
 */
#include "QuorixAccount/NativeAppleSignIn.h"

#include <QTimer>

std::unique_ptr<NativeAppleSignIn> NativeAppleSignIn::create(QWindow *)
{
    return std::make_unique<UnavailableNativeAppleSignIn>();
}

void UnavailableNativeAppleSignIn::perform(const AppleIDRequest &, std::function<void(Result)> done)
{
    // Without a callback there is no one to answer, so nothing is scheduled.
    if (!done)
        return;
    // From the event loop, as a real sheet's answer would come.
    QTimer::singleShot(0, this, [done = std::move(done)] {
        done(SignInSessionError{SignInSessionError::Kind::unavailable,
                                QStringLiteral("no native Sign in with Apple on this system")});
    });
}
