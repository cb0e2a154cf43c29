#pragma once

#include "Pexora/ui/PXSpring.h"
#include "Pexora/ui/PXTextStyle.h"

#include <QAbstractButton>
#include <QColor>

// A button without chrome: a symbol and an optional text in one colour. The toolbar look adds a
// faint rounded plate under the pointer; the plain look is only its label (a text action such as
// the summary's "Scan Again"). A press dims it along the press spring. An icon-only button keeps
// its name for accessibility and the tooltip.
class PXPlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { toolbar, plain };

    static constexpr qreal toolbarHeight = 30;
    static constexpr qreal toolbarPadding = 9;
    static constexpr qreal labelSpacing = 6;
    static constexpr qreal pressedOpacity = 0.55;

    PXPlainButton(const QString &text, const QString &symbol, Look look, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Shows only the symbol; the text remains the accessible name.
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return m_iconOnly; }
    void setTextStyle(PXTextStyle style, QFont::Weight weight);
    // The plain look: the height below which the clickable area does not shrink.
    void setMinimumClickHeight(qreal height);

    qreal pressAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QSizeF labelSize() const;
    void pressChanged(bool pressed);
    void updateAnimation();

    Look m_look;
    QString m_symbol;
    QColor m_color;
    bool m_iconOnly = false;
    bool m_hovered = false;
    PXTextStyle m_style = PXTextStyle::body;
    QFont::Weight m_weight = QFont::Medium;
    qreal m_minimumClickHeight = 0;
    PXSpring m_spring;
};
