#pragma once

#include "QuorixUI/FormSection.h"

#include <QPointer>

class AccountModel;
class PXPlainButton;

// The account model's one notice as a section: its title heads the section, its text is the row,
// and "Dismiss Message" clears it. Without a notice the section is hidden altogether.
class NoticeSection : public FormSection
{
    Q_OBJECT
public:
    explicit NoticeSection(AccountModel &model, QWidget *parent = nullptr);

    // Whether the model holds a notice to show.
    bool hasNotice() const;
    PXLabel *textLabel() const { return m_text; }
    PXPlainButton *dismissButton() const { return m_dismiss; }

private:
    void refresh();

    QPointer<AccountModel> m_model;
    PXLabel *m_text = nullptr;
    PXPlainButton *m_dismiss = nullptr;
};
