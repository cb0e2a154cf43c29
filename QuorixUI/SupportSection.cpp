/*
 * Builds the support form inside the section's card and keeps what it shows in step with the model
 * and the embedder's state. The form holds a description box that grows with its text, a
 * reply-address line, the explanation, the Send button and a hidden message line; below it sit the
 * line shown instead of the form and the device line. Edits leave as signals. Every state change,
 * whether from the model's status or online signals or from the embedder's setters, ends in
 * refresh(), which alone decides visibility and whether Send can be pressed. m_writing separates
 * the section's own writes to the description from user edits.
 */
#include "QuorixUI/SupportSection.h"

#include "QuorixUI/AccountPaneText.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixDiagnostics/DiagnosticDescription.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The fields of the form on the dark card: a faint fill, a hairline edge, an accent edge in focus.
QString fieldStyle(const char *type)
{
    // %1 becomes the selector in both rules: fieldStyle("QLineEdit") styles "QLineEdit { … }" and
    // "QLineEdit:focus { … }".
    return QStringLiteral("%1 { background: rgba(255,255,255,0.06); color: white; border: 1px solid "
                          "rgba(255,255,255,0.10); border-radius: 10px; padding: 6px 8px; "
                          "selection-background-color: rgba(60,203,255,0.45); }"
                          "%1:focus { border: 1px solid rgba(60,203,255,0.75); }")
        .arg(QLatin1String(type));
}

// Placeholder and text colours go through the palette, applied after the style sheet in the
// constructor.
void placeholderIn(QWidget *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, PXTheme::textTertiary);
    palette.setColor(QPalette::Text, PXTheme::white);
    field->setPalette(palette);
}

} // namespace

// The height is fitted before the first refresh(), so the box starts at three lines and visibility
// and the button are right before any signal arrives.
SupportSection::SupportSection(AccountModel &model, QWidget *parent)
    : FormSection(tr("Support"), parent), m_model(&model)
{
    m_form = new QWidget(card());
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(rowSpacing);

    m_description = new QPlainTextEdit(m_form);
    m_description->setPlaceholderText(tr("What happened?"));
    m_description->setFont(PXTextStyles::font(PXTextStyle::subheadline));
    m_description->setStyleSheet(fieldStyle("QPlainTextEdit"));
    m_description->setTabChangesFocus(true);
    placeholderIn(m_description);
    form->addWidget(m_description);

    m_email = new QLineEdit(m_form);
    m_email->setPlaceholderText(tr("Reply email (optional)"));
    m_email->setFont(PXTextStyles::font(PXTextStyle::subheadline));
    m_email->setStyleSheet(fieldStyle("QLineEdit"));
    placeholderIn(m_email);
    form->addWidget(m_email);

    m_explanation = new PXLabel(QString(), PXTextStyle::footnote, PXTheme::textSecondary, m_form);
    m_explanation->setWordWrap(true);
    form->addWidget(m_explanation);

    m_send = new PXButton(tr("Send to Support"), QString(), PXSecondaryButtonStyle{PXTheme::accent}, m_form);
    form->addWidget(m_send);

    m_messageLabel = new PXLabel(QString(), PXTextStyle::footnote, PXTheme::textSecondary, m_form);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setVisible(false);
    form->addWidget(m_messageLabel);
    rows()->addWidget(m_form);

    // Shown only while the form is hidden; the device line is added last.
    m_unavailable = addTextRow(AccountPaneText::supportUploadsUnavailable(), PXTextStyle::subheadline, PXTheme::textSecondary);
    m_device = addTextRow(tr("Device: %1").arg(model.device().shortID()), PXTextStyle::footnote, PXTheme::textSecondary);

    // The email's textChanged is passed on as it comes, so setEmail() also emits emailChanged; the
    // description goes through descriptionEdited() instead.
    connect(m_description, &QPlainTextEdit::textChanged, this, &SupportSection::descriptionEdited);
    connect(m_email, &QLineEdit::textChanged, this, &SupportSection::emailChanged);
    connect(m_send, &PXButton::clicked, this, &SupportSection::sendRequested);
    connect(&model, &AccountModel::statusChanged, this, &SupportSection::refresh);
    connect(&model, &AccountModel::isOnlineChanged, this, &SupportSection::refresh);
    fitDescriptionHeight();
    refresh();
}

QString SupportSection::description() const
{
    return m_description->toPlainText();
}

// Equal text returns with no signal. The guard makes the textChanged raised by setPlainText only
// refit the height, so the text is neither limited nor announced twice.
void SupportSection::setDescription(const QString &text)
{
    if (text == description())
        return;
    const QScopedValueRollback writing(m_writing, true);
    m_description->setPlainText(text);
    Q_EMIT descriptionChanged(text);
    refresh();
}

QString SupportSection::email() const
{
    return m_email->text();
}

// QLineEdit::setText raises textChanged, and that leaves the section as emailChanged.
void SupportSection::setEmail(const QString &text)
{
    m_email->setText(text);
}

void SupportSection::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    refresh();
}

void SupportSection::setBlocked(bool blocked)
{
    if (blocked == m_blocked)
        return;
    m_blocked = blocked;
    refresh();
}

void SupportSection::setMessage(const std::optional<QString> &message)
{
    if (message == m_message)
        return;
    m_message = message;
    refresh();
}

QString SupportSection::explanation() const
{
    return m_explanation->text();
}

void SupportSection::setExplanation(const QString &text)
{
    m_explanation->setText(text);
}

// The height is refitted even for the section's own writes. For a user edit, the signal carries
// the limited text, which is what the box holds afterwards.
void SupportSection::descriptionEdited()
{
    fitDescriptionHeight();
    if (m_writing)
        return;
    const QString text = description();
    const QString limited = DiagnosticDescription::limit(text);
    if (limited != text) {
        // A paste past the limit is cut at the last whole character that fits.
        const QScopedValueRollback writing(m_writing, true);
        m_description->setPlainText(limited);
        m_description->moveCursor(QTextCursor::End);
    }
    Q_EMIT descriptionChanged(limited);
    refresh();
}

// The document height is taken as a count of lines and clamped to 3..6. With a line spacing of
// 17.5 and four lines, ceil(70) = 70; with no contents margins and a document margin of 4, the
// frame is 8 + 14 = 22, so the box is 92 high.
void SupportSection::fitDescriptionHeight()
{
    // Grows with its text from three lines to six, then scrolls.
    const qreal line = QFontMetricsF(m_description->font()).lineSpacing();
    const int frame = m_description->contentsMargins().top() + m_description->contentsMargins().bottom() +
                      int(2 * m_description->document()->documentMargin()) + 14;
    const int lines = std::clamp(int(m_description->document()->size().height()), minimumLines, maximumLines);
    m_description->setFixedHeight(int(std::ceil(lines * line)) + frame);
}

// A model that is gone counts as neither enabled nor online. Send needs all of these: not sending,
// online, not blocked, and a description with something besides whitespace ("  \n" keeps it
// disabled). A message of an empty string still makes the label visible.
void SupportSection::refresh()
{
    const bool enabled = m_model && m_model->supportUploadsEnabled();
    m_form->setVisible(enabled);
    m_unavailable->setVisible(!enabled);
    m_send->setText(m_sending ? tr("Sending…") : tr("Send to Support"));
    const bool online = m_model && m_model->isOnline();
    m_send->setEnabled(!m_sending && online && !m_blocked && !description().trimmed().isEmpty());
    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
}
