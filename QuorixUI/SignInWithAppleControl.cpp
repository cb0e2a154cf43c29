/*
 * Offers one sign-in button, chosen once from the model's distribution channel. It is either a
 * themed PXButton that starts the web sign-in, or the drawn system-style button that starts the
 * native one; both pass the current anchor window. refresh enables the button from the model's
 * online, busy and configuration state, and sets the system button's look against the palette. It
 * runs on construction, on the model's three change signals and on palette changes.
 */
#include "QuorixUI/SignInWithAppleControl.h"

#include "QuorixUI/SignInWithAppleButton.h"

#include "QuorixAccount/AccountModel.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QWindow>

SignInWithAppleControl::SignInWithAppleControl(AccountModel &model, QWindow *anchor, QWidget *parent)
    : QWidget(parent), m_model(&model), m_anchor(anchor)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The channel is the build's: it cannot change while the model lives.
    if (model.isDirectDistribution()) {
        m_webButton = new PXButton(SignInWithAppleButton::title(), QString(), PXSecondaryButtonStyle{PXTheme::accent}, this);
        connect(m_webButton, &PXButton::clicked, this, [this] {
            if (m_model)
                m_model->signInOnTheWeb(m_anchor);
        });
        row->addWidget(m_webButton);
    } else {
        m_systemButton = new SignInWithAppleButton(systemButtonHeight, SignInWithAppleButton::Look::white, this);
        m_systemButton->setMaximumWidth(systemButtonMaxWidth);
        connect(m_systemButton, &SignInWithAppleButton::clicked, this, [this] {
            if (m_model)
                m_model->signInWithApple(m_anchor);
        });
        row->addWidget(m_systemButton, 0, Qt::AlignLeft);
    }
    connect(&model, &AccountModel::isOnlineChanged, this, &SignInWithAppleControl::refresh);
    connect(&model, &AccountModel::activityChanged, this, &SignInWithAppleControl::refresh);
    connect(&model, &AccountModel::statusChanged, this, &SignInWithAppleControl::refresh);
    refresh();
}

void SignInWithAppleControl::setAnchor(QWindow *anchor)
{
    // Only stored; the next click passes it on.
    m_anchor = anchor;
}

bool SignInWithAppleControl::accountNotConfigured(const AccountModel &model)
{
    return !model.isAccountConfigured();
}

QWidget *SignInWithAppleControl::button() const
{
    // The constructor makes exactly one of the two buttons, so this returns whichever it is.
    return m_webButton ? static_cast<QWidget *>(m_webButton) : m_systemButton;
}

bool SignInWithAppleControl::darkScheme() const
{
    // Window lightness below 128 of 255 counts as dark, so a dark palette gets the white button
    // and a light one the black.
    return palette().color(QPalette::Window).lightness() < 128;
}

void SignInWithAppleControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void SignInWithAppleControl::refresh()
{
    if (!m_model)
        return;
    const bool idleOnline = m_model->isOnline() && !m_model->isBusy();
    if (m_webButton)
        m_webButton->setEnabled(idleOnline && !accountNotConfigured(*m_model));
    if (m_systemButton) {
        // The service's status does not gate the system button, but a build without any service
        // has nobody to trade Apple's answer with.
        m_systemButton->setEnabled(idleOnline && m_model->isServiceConfigured());
        m_systemButton->setLook(darkScheme() ? SignInWithAppleButton::Look::white : SignInWithAppleButton::Look::black);
    }
}
