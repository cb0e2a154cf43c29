#pragma once

#include <QAbstractButton>

// The Sign in with Apple button, drawn here because this desktop has no system one: the Apple
// mark and "Sign in with Apple" centred on a capsule, black on white or white on black. The label
// is sized from the button's height; the whole capsule, and only it, takes clicks.
class SignInWithAppleButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { white, black };

    // The label's font size as a share of the height.
    static constexpr qreal fontScale = 0.36;
    static constexpr qreal markSpacing = 6;
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal pressedShade = 0.12;

    explicit SignInWithAppleButton(qreal height, Look look = Look::white, QWidget *parent = nullptr);

    static QString title();

    Look look() const { return m_look; }
    void setLook(Look look);
    // The fixed height; the width is left to the layout.
    qreal buttonHeight() const { return m_height; }
    void setButtonHeight(qreal height);
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal labelWidth() const;

    qreal m_height;
    Look m_look;
};
