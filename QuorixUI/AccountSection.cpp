/*
 * Builds the Account form section. Its rows, the Apple sign-in control, the Sign Out and Delete
 * Account buttons and the working indicator are created once, and afterwards are only shown,
 * hidden, enabled or filled in. Four model signals all lead to refresh, which recomputes every
 * widget from the model's current state, so the result does not depend on which signal fired or in
 * what order. Delete Account deletes nothing itself; it emits deletionRequested and leaves
 * confirmation to the embedder.
 */
#include "QuorixUI/AccountSection.h"

#include "QuorixUI/AccountPaneText.h"
#include "QuorixUI/SignInWithAppleControl.h"

#include "QuorixAccount/AccountModel.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AccountSection::AccountSection(AccountModel &model, QWindow *anchor, const QString &offlineHint, QWidget *parent)
    : FormSection(tr("Account"), parent), m_model(&model), m_offlineHint(offlineHint)
{
    m_optional = addTextRow(AccountPaneText::signInOptional());
    // The name and email rows start empty; refresh fills them from the stored account.
    m_name = addTextRow(QString(), PXTextStyle::headline);
    m_email = addTextRow(QString(), PXTextStyle::subheadline, PXTheme::textSecondary);
    m_again = addTextRow(AccountPaneText::signInAgain(), PXTextStyle::subheadline, PXTheme::orange);
    // The offline text depends on whether an account is saved, so refresh sets it.
    m_offline = addTextRow(QString(), PXTextStyle::subheadline, PXTheme::textSecondary);
    m_unavailable = addTextRow(AccountPaneText::appleSignInUnavailable(), PXTextStyle::subheadline, PXTheme::textSecondary);

    m_control = new SignInWithAppleControl(model, anchor, card());
    rows()->addWidget(m_control);

    m_buttons = new QWidget(card());
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(rowSpacing);
    m_signOut = new PXButton(tr("Sign Out"), QString(), PXSecondaryButtonStyle{PXTheme::accent}, m_buttons);
    m_delete = new PXButton(tr("Delete Account"), QString(), PXSecondaryButtonStyle{PXTheme::red}, m_buttons);
    buttons->addWidget(m_signOut);
    buttons->addWidget(m_delete);
    rows()->addWidget(m_buttons);
    // The model is held by a guarded pointer, so a click after the model is destroyed does
    // nothing.
    connect(m_signOut, &PXButton::clicked, this, [this] {
        if (m_model)
            m_model->signOut();
    });
    // Only forwards the click; the embedder is expected to confirm before anything is deleted.
    connect(m_delete, &PXButton::clicked, this, &AccountSection::deletionRequested);

    m_working = new QWidget(card());
    auto *working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->addWidget(new PXLiveDot(PXTheme::accent, true, m_working));
    working->addWidget(new PXLabel(tr("Working…"), PXTextStyle::subheadline, PXTheme::textSecondary, m_working));
    working->addStretch(1);
    rows()->addWidget(m_working);

    connect(&model, &AccountModel::accountChanged, this, &AccountSection::refresh);
    connect(&model, &AccountModel::isOnlineChanged, this, &AccountSection::refresh);
    connect(&model, &AccountModel::activityChanged, this, &AccountSection::refresh);
    connect(&model, &AccountModel::statusChanged, this, &AccountSection::refresh);
    // Runs once at construction, so the section matches the model before any signal arrives.
    refresh();
}

void AccountSection::refresh()
{
    // With the model gone, the widgets keep their last state.
    if (!m_model)
        return;
    const std::optional<StoredAccount> &account = m_model->account();
    const bool stored = account.has_value();
    m_name->setText(stored ? account->name : QString());
    // For example, a stored account whose name is "" hides the name row instead of showing an
    // empty line.
    m_name->setVisible(stored && !account->name.isEmpty());
    m_email->setText(stored ? account->email : QString());
    m_email->setVisible(stored && !account->email.isEmpty());
    m_again->setVisible(stored && m_model->needsSignInAgain());
    m_offline->setText(AccountPaneText::offline(stored, m_offlineHint));
    // The offline row depends on connectivity alone; whether an account is stored changes only its
    // wording.
    m_offline->setVisible(!m_model->isOnline());
    m_unavailable->setVisible(SignInWithAppleControl::accountNotConfigured(*m_model));
    // The control is shown whenever the model is not signed in, whether or not an account is
    // stored.
    m_control->setVisible(!m_model->isSignedIn());
    // A stored account that is not signed in shows Sign Out but not Delete Account.
    m_buttons->setVisible(stored);
    m_delete->setVisible(m_model->isSignedIn());
    m_signOut->setEnabled(!m_model->isBusy());
    // Only the service can delete an account; signing out also works on this device alone.
    m_delete->setEnabled(m_model->isOnline() && !m_model->isBusy() && m_model->isServiceConfigured());
    // The working indicator matches the busy state that disables both buttons above.
    m_working->setVisible(m_model->isBusy());
}
