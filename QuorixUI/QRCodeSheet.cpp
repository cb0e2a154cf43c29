/*
 * Builds the QR sheet as a window-modal dialog on an accent background. Its content is a
 * fixed-size column of fixed-width parts: the title, the optional code image, the caption, the
 * clamped link and Done. setCode is the one path that fills in the texts, and it calls rebuildCode
 * to replace the image view. The constructor and later calls therefore show a code the same way.
 */
#include "QuorixUI/QRCodeSheet.h"

#include "QuorixUI/ClampedText.h"
#include "QuorixUI/QRCodeView.h"

#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

constexpr int columnWidth = 320;

} // namespace

QRCodeSheet::QRCodeSheet(const ShownCode &code, QWidget *parent) : QDialog(parent), m_code(code)
{
    setWindowModality(Qt::WindowModal);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new PXBackground(PXTheme::accent, this);
    outer->addWidget(m_background);

    m_column = new QVBoxLayout(m_background);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(spacing);
    // SetFixedSize pins the background to its content's size hint, so the sheet grows or shrinks
    // as the image row comes or goes.
    m_column->setSizeConstraint(QLayout::SetFixedSize);

    m_title = new PXLabel(QString(), PXTextStyle::title2, PXTheme::white, m_background);
    m_title->setWeight(QFont::DemiBold);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setFixedWidth(columnWidth);
    m_column->addWidget(m_title, 0, Qt::AlignHCenter);

    m_caption = new PXLabel(QCoreApplication::translate("QRCodeSheet", "Scan with the camera on your iPhone or iPad, or go to:"),
                            PXTextStyle::subheadline, PXTheme::textSecondary, m_background);
    m_caption->setAlignment(Qt::AlignHCenter);
    m_caption->setWordWrap(true);
    m_caption->setFixedWidth(columnWidth);
    m_column->addWidget(m_caption, 0, Qt::AlignHCenter);

    m_link = new ClampedText(QString(), PXTextStyles::font(PXTextStyle::callout, std::nullopt, PXFontDesign::monospaced),
                             PXTheme::white, maxLinkLines, m_background);
    m_link->setHorizontalAlignment(Qt::AlignHCenter);
    m_link->setFixedWidth(columnWidth);
    m_column->addWidget(m_link, 0, Qt::AlignHCenter);

    m_done = new PXButton(QCoreApplication::translate("QRCodeSheet", "Done"), QString(),
                          PXSecondaryButtonStyle{PXTheme::accent}, m_background);
    m_done->setFixedWidth(columnWidth);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    m_column->addWidget(m_done, 0, Qt::AlignHCenter);

    // The constructor stores m_code again here; the call is what fills in the title, link and
    // image.
    setCode(code);
}

void QRCodeSheet::setCode(const ShownCode &code)
{
    m_code = code;
    m_title->setText(code.title());
    setWindowTitle(code.title());
    // The text and the label name the link the image carries, so what a reader types and what a
    // camera opens are the same link.
    m_link->setText(code.code.text());
    rebuildCode();
    // Measured after the text is set, so the fixed height matches this text wrapped at the column
    // width.
    m_link->setFixedHeight(m_link->heightForWidth(columnWidth));
}

void QRCodeSheet::rebuildCode()
{
    // The old view is deleted, which also takes it out of the column, before a new one is made, so
    // repeated setCode calls never stack images.
    delete m_codeView;
    m_codeView = nullptr;
    // A text too long for a code leaves the row out; the link below still serves.
    const std::optional<QRCode::Modules> modules = QRCode::modules(m_code.code.text());
    if (!modules)
        return;
    m_codeView = new QRCodeView(*modules, m_code.code.text(), m_background);
    // Index 1 puts the image right under the title, above the caption.
    m_column->insertWidget(1, m_codeView, 0, Qt::AlignHCenter);
}

QString QRCodeSheet::titleText() const
{
    return m_title->text();
}

QString QRCodeSheet::captionText() const
{
    return m_caption->text();
}

QString QRCodeSheet::linkText() const
{
    return m_link->text();
}
