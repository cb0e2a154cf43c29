#pragma once

#include "QuorixAccount/AppleSignInTypes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <variant>

class QWindow;

// One native Apple ID authorisation: runs the system's sheet for one request and hands back the
// authorisation or the error unchanged. One object serves one call.
class NativeAppleSignIn : public QObject
{
    Q_OBJECT
public:
    using Result = std::variant<AppleAuthorization, SignInSessionError>;

    // The platform's authoriser for a window. This system has none: it reports itself unavailable.
    static std::unique_ptr<NativeAppleSignIn> create(QWindow *anchor);

    // `done` runs exactly once, on the main thread, never inside this call.
    virtual void perform(const AppleIDRequest &request, std::function<void(Result)> done) = 0;
    // Whether this system can run the native sheet at all.
    virtual bool isAvailable() const = 0;

protected:
    using QObject::QObject;
};

// The authoriser of a system without native Sign in with Apple: every request fails as unavailable.
class UnavailableNativeAppleSignIn final : public NativeAppleSignIn
{
    Q_OBJECT
public:
    using NativeAppleSignIn::NativeAppleSignIn;

    void perform(const AppleIDRequest &request, std::function<void(Result)> done) override;
    bool isAvailable() const override { return false; }
};
