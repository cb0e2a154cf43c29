/*
 * A Sign in with Apple button whose enabled state follows the account model's online, activity and
 * status signals. Its press forwards one sign-in, with the caller's completion, to the view model.
 */
#include "Pexora/account/SignInWithAppleView.h"

#include "Pexora/account/SignInWithAppleViewModel.h"
#include "QuorixAccount/AccountModel.h"

PXSignInWithAppleButton::PXSignInWithAppleButton(SignInWithAppleViewModel &model, qreal height,
                                                 std::function<void()> onSignedIn, QWidget *parent)
    : SignInWithAppleButton(height, Look::white, parent), m_model(&model), m_onSignedIn(std::move(onSignedIn))
{
    AccountModel &account = model.model();
    connect(&account, &AccountModel::isOnlineChanged, this, &PXSignInWithAppleButton::refreshEnabled);
    connect(&account, &AccountModel::activityChanged, this, &PXSignInWithAppleButton::refreshEnabled);
    connect(&account, &AccountModel::statusChanged, this, &PXSignInWithAppleButton::refreshEnabled);
    // The view model is watched through a QPointer; once it is gone, presses do nothing.
    connect(this, &SignInWithAppleButton::clicked, this, [this] {
        if (m_model)
            m_model->signIn(m_onSignedIn);
    });
    // The signals only report changes, so the state is set once here for the model as it stands
    // now.
    refreshEnabled();
}

void PXSignInWithAppleButton::refreshEnabled()
{
    // Without a view model there is no flow to run, so the button stays disabled.
    if (!m_model) {
        setEnabled(false);
        return;
    }
    // A build without accounts (no service, or a service without them) could only end in a failure.
    const AccountModel &account = m_model->model();
    setEnabled(account.isOnline() && !account.isBusy() && account.isAccountConfigured());
}
