/*
 * Opens the delete-account message box and tracks it through a guarded pointer, so the presented
 * state follows the dialog's lifetime. A closed dialog is deleted, the pointer then reads null,
 * and presentedChanged(false) is emitted.
 */
#include "QuorixUI/AccountDeletionConfirmation.h"

#include "QuorixUI/AccountPaneText.h"

#include "QuorixAccount/AccountModel.h"

#include <QMessageBox>
#include <QPushButton>

AccountDeletionConfirmation::AccountDeletionConfirmation(AccountModel &model, QWidget *over)
    : QObject(over), m_model(&model), m_over(over)
{
}

void AccountDeletionConfirmation::setPresented(bool presented)
{
    // Asking for the state it already has does nothing, so presentedChanged fires only on a real
    // change.
    if (presented == isPresented())
        return;
    if (!presented) {
        // reject() closes the box; WA_DeleteOnClose then deletes it, and the destroyed handler
        // reports false.
        m_box->reject();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Delete your account?"), tr("Delete your account?"),
                                QMessageBox::NoButton, m_over);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(AccountPaneText::deletionMessage());
    QPushButton *remove = box->addButton(tr("Delete Account"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The pressed button is compared with the captured Delete Account button, so Cancel, Escape
    // and closing the window never delete. The guarded model may be gone by the time the button is
    // pressed.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *pressed) {
        if (pressed == remove && m_model)
            m_model->deleteAccount();
    });
    // Every way of closing ends in destruction, so this is the single place where the dialog stops
    // being presented.
    connect(box, &QObject::destroyed, this, [this] { Q_EMIT presentedChanged(false); });
    m_box = box;
    box->open();
    Q_EMIT presentedChanged(true);
}
