/*
 * Shows the account model's notice as a card section and keeps it in step with the model. The
 * constructor builds the orange-tinted card with a selectable text row and a dismiss button, and
 * refresh() rereads the model on every noticeChanged signal. Dismissing sets the model's notice to
 * none, and through that signal the section hides itself.
 */
#include "QuorixUI/NoticeSection.h"

#include "QuorixAccount/AccountModel.h"

#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXTheme.h"

#include <QVBoxLayout>

NoticeSection::NoticeSection(AccountModel &model, QWidget *parent) : FormSection(QString(), parent), m_model(&model)
{
    card()->setTint(PXTheme::orange);
    m_text = addTextRow(QString(), PXTextStyle::subheadline, PXTheme::white);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dismiss = new PXPlainButton(tr("Dismiss Message"), QString(), PXPlainButton::Look::plain, card());
    m_dismiss->setColor(PXTheme::accent);
    m_dismiss->setTextStyle(PXTextStyle::subheadline, QFont::DemiBold);
    rows()->addWidget(m_dismiss, 0, Qt::AlignLeft);
    connect(m_dismiss, &PXPlainButton::clicked, this, [this] {
        // The model is held through a guarded pointer, so a click after the model is destroyed
        // does nothing.
        if (m_model)
            m_model->setNotice(std::nullopt);
    });
    connect(&model, &AccountModel::noticeChanged, this, &NoticeSection::refresh);
    refresh();
}

bool NoticeSection::hasNotice() const
{
    return m_model && m_model->notice().has_value();
}

void NoticeSection::refresh()
{
    if (!hasNotice()) {
        setVisible(false);
        return;
    }
    const AccountModel::Notice &notice = *m_model->notice();
    setTitle(notice.title);
    m_text->setText(notice.text);
    setVisible(true);
}
