/*
 * Runs one Sign in with Apple attempt at a time and turns its outcome into state a screen can bind
 * to. signIn clears the last error, starts watching the account model for notices, marks the
 * attempt as running, and starts the flow: a set one, else the web flow on a direct channel, else
 * the native one. When the flow reports back, finishSignIn stops the watch and either runs the
 * success callback or moves a notice raised during the attempt into errorMessage.
 */
#include "Pexora/account/SignInWithAppleViewModel.h"

#include "Pexora/account/PXAccount.h"
#include "Pexora/account/PXAccountUiLog.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/ClientIdentity.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>

// A null account means the shared singleton, so m_account is never null.
SignInWithAppleViewModel::SignInWithAppleViewModel(PXAccount *account, QObject *parent)
    : QObject(parent), m_account(account ? account : &PXAccount::shared())
{
}

AccountModel &SignInWithAppleViewModel::model() const
{
    return m_account->model();
}

// Signals only on a real change, so setting the same message twice stays quiet.
void SignInWithAppleViewModel::setErrorMessage(const std::optional<QString> &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void SignInWithAppleViewModel::setSigningIn(bool value)
{
    if (value == m_signingIn)
        return;
    m_signingIn = value;
    Q_EMIT signingInChanged();
}

bool SignInWithAppleViewModel::usesWebFlow(const AccountModel &model)
{
    return model.client().identity().channel.isDirect();
}

// The focused window first, then the visible main window; null when neither is found, and that
// null is passed to the flow unchanged.
QWindow *SignInWithAppleViewModel::presentationWindow()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    // The main window is the application's one QMainWindow named "main".
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(widget) && widget->objectName() == QLatin1String("main") && widget->isVisible())
            return widget->windowHandle();
    }
    return nullptr;
}

void SignInWithAppleViewModel::setFlow(Flow flow)
{
    m_flow = std::move(flow);
}

void SignInWithAppleViewModel::signIn(std::function<void()> onSignedIn)
{
    // A press during a running attempt is ignored rather than queued.
    if (m_signingIn)
        return;
    setErrorMessage(std::nullopt);
    AccountModel &account = model();
    // What the model shows now belongs to someone else; only what it raises from here on is ours.
    m_noticeRaised = false;
    // The connection is stored so finishSignIn can end it; notices from any earlier attempt cannot
    // set the flag.
    m_noticeWatch = connect(&account, &AccountModel::noticeChanged, this, [this] {
        if (model().notice())
            m_noticeRaised = true;
    });
    setSigningIn(true);
    // The view model may be destroyed before the flow ends; the QPointer turns a late completion
    // into nothing.
    runFlow(presentationWindow(), [self = QPointer<SignInWithAppleViewModel>(this), onSignedIn = std::move(onSignedIn)] {
        if (!self)
            return;
        self->finishSignIn(onSignedIn);
    });
}

void SignInWithAppleViewModel::finishSignIn(const std::function<void()> &onSignedIn)
{
    disconnect(m_noticeWatch);
    AccountModel &account = model();
    // Reading and resetting in one step leaves the flag clear for the next attempt.
    const bool raised = std::exchange(m_noticeRaised, false);
    if (account.isSignedIn()) {
        // Signing-in is cleared before the callback runs, so the callback already sees the attempt
        // as over.
        setSigningIn(false);
        if (onSignedIn)
            onSignedIn();
        Q_EMIT finished();
        return;
    }
    // Only a notice raised during this attempt is taken. It is cleared from the model so it does
    // not show twice, and becomes this attempt's error. A failure that raised no notice leaves
    // errorMessage empty.
    if (raised && account.notice()) {
        const AccountModel::Notice notice = *account.notice();
        account.setNotice(std::nullopt);
        qCDebug(lcPXAccountUi).noquote() << QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                                         << "Failed because, " + notice.text;
        setErrorMessage(notice.text);
    }
    setSigningIn(false);
    Q_EMIT finished();
}

void SignInWithAppleViewModel::runFlow(QWindow *anchor, std::function<void()> done)
{
    // A set flow replaces both built-in paths and must call done itself for the attempt to finish.
    if (m_flow) {
        m_flow(model(), anchor, std::move(done));
        return;
    }
    AccountModel &account = model();
    if (usesWebFlow(account))
        account.signInOnTheWeb(anchor, std::move(done));
    else
        account.signInWithApple(anchor, std::move(done));
}
