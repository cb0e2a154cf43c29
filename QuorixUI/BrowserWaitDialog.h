#pragma once

#include <QDialog>

class PXButton;
class PXLabel;

// The small sheet shown while a sign-in continues in the browser: a title, a line on what to do
// there, and Cancel. Cancel, Escape and closing the window all reject it.
class BrowserWaitDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int margin = 32;
    static constexpr int spacing = 16;
    static constexpr int columnWidth = 300;

    explicit BrowserWaitDialog(QWidget *parent = nullptr);

    QString titleText() const;
    QString captionText() const;
    PXButton *cancelButton() const { return m_cancel; }

private:
    PXLabel *m_title = nullptr;
    PXLabel *m_caption = nullptr;
    PXButton *m_cancel = nullptr;
};
