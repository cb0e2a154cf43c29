/*
 * Builds the browser-wait sheet: a window-modal dialog filled edge to edge by an accent
 * PXBackground. Inside is a fixed-size column holding the title, the caption and Cancel, each 300
 * wide and centred. Only Cancel is wired, to reject(); nothing here accepts the dialog, and the
 * two text getters read the labels back.
 */
#include "QuorixUI/BrowserWaitDialog.h"

#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QCoreApplication>
#include <QVBoxLayout>

BrowserWaitDialog::BrowserWaitDialog(QWidget *parent) : QDialog(parent)
{
    // Window-modal blocks only the parent window, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    const QString title = QCoreApplication::translate("BrowserWaitDialog", "Continue in your browser");
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    // No outer margins, so the background covers the whole dialog.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(PXTheme::accent, this);
    outer->addWidget(background);

    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    // The dialog takes its size from the column's size hint and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    m_title = new PXLabel(title, PXTextStyle::title3, PXTheme::white, background);
    m_title->setWeight(QFont::DemiBold);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    // The fixed width makes word wrap break at columnWidth, and the label's height follows the
    // text.
    m_title->setFixedWidth(columnWidth);
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    m_caption = new PXLabel(QCoreApplication::translate("BrowserWaitDialog",
                                                        "Finish signing in with Apple in your browser. You "
                                                        "come back here on your own when you are done."),
                            PXTextStyle::subheadline, PXTheme::textSecondary, background);
    m_caption->setAlignment(Qt::AlignHCenter);
    m_caption->setWordWrap(true);
    m_caption->setFixedWidth(columnWidth);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);

    m_cancel = new PXButton(QCoreApplication::translate("BrowserWaitDialog", "Cancel"), QString(),
                            PXSecondaryButtonStyle{PXTheme::accent}, background);
    m_cancel->setFixedWidth(columnWidth);
    // Cancel ends the dialog the same way as Escape or closing the window.
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

QString BrowserWaitDialog::titleText() const
{
    return m_title->text();
}

QString BrowserWaitDialog::captionText() const
{
    return m_caption->text();
}
