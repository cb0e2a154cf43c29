#pragma once

#include "QuorixUI/FormSection.h"

#include <QPointer>

class AccountModel;
class PXButton;
class PXLabel;
class QWindow;
class SignInWithAppleControl;

// The framework's "Account" section for an account pane: that sign-in is optional, the stored
// account's name and e-mail, the offline and not-configured lines, the sign-in control while not
// signed in, "Sign Out" and "Delete Account" while an account is stored, and "Working…" while the
// model is busy. "Delete Account" only asks: it emits deletionRequested(), which the embedder
// answers with the deletion confirmation. Every row follows the model as it changes.
class AccountSection : public FormSection
{
    Q_OBJECT
public:
    AccountSection(AccountModel &model, QWindow *anchor, const QString &offlineHint, QWidget *parent = nullptr);

    PXLabel *optionalLabel() const { return m_optional; }
    PXLabel *nameLabel() const { return m_name; }
    PXLabel *emailLabel() const { return m_email; }
    PXLabel *signInAgainLabel() const { return m_again; }
    PXLabel *offlineLabel() const { return m_offline; }
    PXLabel *unavailableLabel() const { return m_unavailable; }
    SignInWithAppleControl *signInControl() const { return m_control; }
    PXButton *signOutButton() const { return m_signOut; }
    PXButton *deleteButton() const { return m_delete; }
    QWidget *workingRow() const { return m_working; }

Q_SIGNALS:
    // "Delete Account" was pressed: the embedder shows the deletion confirmation.
    void deletionRequested();

private:
    void refresh();

    QPointer<AccountModel> m_model;
    QString m_offlineHint;
    PXLabel *m_optional = nullptr;
    PXLabel *m_name = nullptr;
    PXLabel *m_email = nullptr;
    PXLabel *m_again = nullptr;
    PXLabel *m_offline = nullptr;
    PXLabel *m_unavailable = nullptr;
    SignInWithAppleControl *m_control = nullptr;
    QWidget *m_buttons = nullptr;
    PXButton *m_signOut = nullptr;
    PXButton *m_delete = nullptr;
    QWidget *m_working = nullptr;
};
