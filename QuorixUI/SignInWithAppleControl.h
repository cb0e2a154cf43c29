#pragma once

#include <QPointer>
#include <QWidget>

class AccountModel;
class PXButton;
class QWindow;
class SignInWithAppleButton;

// The framework's Sign in with Apple control for an account pane. Directly distributed builds get
// an ordinary button that runs the web sign-in from the given window; other builds get the Sign in
// with Apple button (white on a dark pane, black on a light one, at most 280 points wide and 44
// high) that runs the native flow. Neither can be pressed while the model is offline or busy; the
// web button also not while the service has no accounts set up for this build.
class SignInWithAppleControl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int systemButtonHeight = 44;
    static constexpr int systemButtonMaxWidth = 280;

    SignInWithAppleControl(AccountModel &model, QWindow *anchor = nullptr, QWidget *parent = nullptr);

    void setAnchor(QWindow *anchor);
    // Whether this build has no accounts: no service is configured, or its known status says so.
    static bool accountNotConfigured(const AccountModel &model);

    bool usesWebFlow() const { return m_webButton != nullptr; }
    PXButton *webButton() const { return m_webButton; }
    SignInWithAppleButton *systemButton() const { return m_systemButton; }
    // The control's button, whichever it is.
    QWidget *button() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    bool darkScheme() const;

    QPointer<AccountModel> m_model;
    QPointer<QWindow> m_anchor;
    PXButton *m_webButton = nullptr;
    SignInWithAppleButton *m_systemButton = nullptr;
};
