#pragma once

#include "QuorixUI/SignInWithAppleButton.h"

#include <QPointer>

#include <functional>

class SignInWithAppleViewModel;

// The application's Sign in with Apple button: a white capsule of a fixed height with the Apple
// mark and "Sign in with Apple", its label sized from the height. A press runs one sign-in through
// the screen's view model (the web flow on directly distributed builds, the native one elsewhere).
// It cannot be pressed while the account model is offline or busy, nor in a build without accounts
// (no service configured, or one whose status says it has no accounts for this build).
class PXSignInWithAppleButton : public SignInWithAppleButton
{
    Q_OBJECT
public:
    PXSignInWithAppleButton(SignInWithAppleViewModel &model, qreal height, std::function<void()> onSignedIn = {},
                            QWidget *parent = nullptr);

    SignInWithAppleViewModel *viewModel() const { return m_model; }

private:
    void refreshEnabled();

    QPointer<SignInWithAppleViewModel> m_model;
    std::function<void()> m_onSignedIn;
};
