#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AccountModel;
class PXAccount;
class QWindow;

// Runs one sign-in through the application's account model and keeps the text of the last failed
// attempt for the screen that started it. Only a notice that the model raised during this
// attempt is taken as the attempt's error (and cleared from the model); a notice that was already
// there, or that a success left behind (an account that could not be saved), stays with the model
// for the account screen to show. Main thread.
class SignInWithAppleViewModel : public QObject
{
    Q_OBJECT
public:
    // One sign-in flow: it calls `done` once, on the main thread, when the attempt has ended.
    using Flow = std::function<void(AccountModel &model, QWindow *anchor, std::function<void()> done)>;

    // `account` null: PXAccount::shared().
    explicit SignInWithAppleViewModel(PXAccount *account = nullptr, QObject *parent = nullptr);

    AccountModel &model() const;
    PXAccount &account() const { return *m_account; }

    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &message);
    // An attempt started here has not ended yet.
    bool isSigningIn() const { return m_signingIn; }

    // Starts one sign-in: the web flow on directly distributed builds, the native one elsewhere.
    // `onSignedIn` runs once after a successful attempt. Returns at once; finished() follows.
    // A call while an attempt of this model runs does nothing.
    void signIn(std::function<void()> onSignedIn = {});
    // The common last step of every attempt.
    void finishSignIn(const std::function<void()> &onSignedIn);

    // Whether the model's build signs in on the web.
    static bool usesWebFlow(const AccountModel &model);
    // Where sign-in sheets go: the focused window, else the main window, else none.
    static QWindow *presentationWindow();

    // Replaces the flows (tests); an empty one restores them.
    void setFlow(Flow flow);

Q_SIGNALS:
    void errorMessageChanged();
    void signingInChanged();
    // An attempt ended (after finishSignIn).
    void finished();

private:
    void setSigningIn(bool value);
    void runFlow(QWindow *anchor, std::function<void()> done);

    PXAccount *m_account = nullptr;
    std::optional<QString> m_errorMessage;
    bool m_signingIn = false;
    // Whether the model raised a notice since this attempt began.
    bool m_noticeRaised = false;
    QMetaObject::Connection m_noticeWatch;
    Flow m_flow;
};
