#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class AccountModel;
class QWidget;

// Asks "Delete your account?" over a pane and, on "Delete Account", deletes the account through
// the model, whose notice then tells the outcome. The embedder presents it (for example when the
// account section asks) and follows presentedChanged; any way the dialog closes leaves it not
// presented.
class AccountDeletionConfirmation : public QObject
{
    Q_OBJECT
public:
    AccountDeletionConfirmation(AccountModel &model, QWidget *over);

    bool isPresented() const { return m_box != nullptr; }
    void setPresented(bool presented);
    QMessageBox *dialog() const { return m_box; }

Q_SIGNALS:
    void presentedChanged(bool presented);

private:
    QPointer<AccountModel> m_model;
    QPointer<QWidget> m_over;
    QPointer<QMessageBox> m_box;
};
