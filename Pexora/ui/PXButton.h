#pragma once

#include "Pexora/ui/PXCardButtonStyle.h"
#include "Pexora/ui/PXControlSize.h"
#include "Pexora/ui/PXLayerCache.h"
#include "Pexora/ui/PXPrimaryButtonStyle.h"
#include "Pexora/ui/PXSecondaryButtonStyle.h"
#include "Pexora/ui/PXSpring.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

#include <variant>

class PXOverhang;

// A button drawn in one of the three button styles. Primary and secondary buttons draw their
// label (a plain text with an optional symbol, or a spinner while busy); a card button's label is
// a widget of the caller's, laid out inside it. Every press animates with the press spring; the
// scale is a drawing effect that never moves the layout around the button. Focus from the
// keyboard shows an accent ring around the button's shape.
class PXButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Style = std::variant<PXPrimaryButtonStyle, PXSecondaryButtonStyle, PXCardButtonStyle>;
    enum class SymbolPlacement { leading, trailing };

    static constexpr qreal labelSpacing = 8;
    static constexpr qreal defaultCardRadius = 18;

    explicit PXButton(Style style, QWidget *parent = nullptr);
    PXButton(const QString &text, const QString &symbol, Style style, QWidget *parent = nullptr);

    Style buttonStyle() const { return m_style; }
    void setButtonStyle(Style style);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol, SymbolPlacement placement = SymbolPlacement::leading);
    PXControlSize controlSize() const { return m_controlSize; }
    void setControlSize(PXControlSize size);
    // A spinner in place of the symbol, for an action in flight.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The label of a card button; the button takes ownership and lays it out edge to edge.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // The corner radius of a card button's shape (hit area and focus ring).
    void setCornerRadius(qreal radius);

    // 0 released ... 1 pressed, along the press spring.
    qreal pressAmount() const;
    bool isAnimating() const;
    bool showsFocusRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void init();
    void pressChanged(bool pressed);
    void updateAnimation();
    QPainterPath shape(const QRectF &rect) const;
    QFont labelFont() const;
    QSizeF labelSize() const;
    void paintLabel(QPainter &painter, const QRectF &rect, const QColor &color, bool withSpinner) const;
    void paintBody(QPainter &painter, qreal press, bool withSpinner) const;
    QRectF symbolBox(const QRectF &rect) const;
    QString bodyKey() const;
    void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color) const;
    void paintHalo(QPainter &painter, const QRectF &target);
    void applyCardEffect(bool atRest);

    Style m_style;
    QString m_symbol;
    SymbolPlacement m_placement = SymbolPlacement::leading;
    PXControlSize m_controlSize = PXControlSize::regular;
    bool m_busy = false;
    bool m_keyboardFocus = false;
    qreal m_cornerRadius = defaultCardRadius;
    PXSpring m_spring;
    QPointer<QWidget> m_content;
    PXOverhang *m_halo = nullptr;
    QImage m_glowCache;
    QString m_glowKey;
    PXLayerCache m_body;
};
