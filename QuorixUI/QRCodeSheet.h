#pragma once

#include "QuorixUI/ShownCode.h"

#include <QDialog>

class ClampedText;
class PXBackground;
class PXButton;
class PXLabel;
class QRCodeView;
class QVBoxLayout;

// The sheet that shows a link as a QR code to scan with another device: the app and the button
// as its title, the code, a caption, the link as text and "Done". The text under the image and
// the image's label are the link the image encodes (`code`), never another one; when the code
// cannot be made, the image row is left out and the link still shows.
class QRCodeSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int spacing = 28;
    static constexpr int margin = 48;
    static constexpr int maxLinkLines = 3;

    explicit QRCodeSheet(const ShownCode &code, QWidget *parent = nullptr);

    const ShownCode &code() const { return m_code; }
    // Shows another code in place of this one.
    void setCode(const ShownCode &code);

    // What the parts show, for tests and accessibility checks.
    QString titleText() const;
    QString captionText() const;
    QString linkText() const;
    // None when the image row is absent.
    QRCodeView *codeView() const { return m_codeView; }
    PXButton *doneButton() const { return m_done; }

private:
    void rebuildCode();

    ShownCode m_code;
    PXBackground *m_background = nullptr;
    QVBoxLayout *m_column = nullptr;
    PXLabel *m_title = nullptr;
    QRCodeView *m_codeView = nullptr;
    PXLabel *m_caption = nullptr;
    ClampedText *m_link = nullptr;
    PXButton *m_done = nullptr;
};
