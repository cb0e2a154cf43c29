/*
 * Declares the pill widget together with its static layout and paint functions, so a pill can be
 * measured and drawn without any widget existing.
 */
#pragma once

#include "Pexora/ui/PXLayerCache.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class QPainter;

// A tinted capsule label with an optional leading symbol, sized to its content.
class PXPill : public QWidget
{
    Q_OBJECT
public:
    // Padding is added on each side, so the width grows by 18 and the height by 10.
    static constexpr qreal paddingH = 9;
    static constexpr qreal paddingV = 5;
    // The gap between the symbol and the text. It is used only when a symbol is present.
    static constexpr qreal spacing = 5;
    // Letter spacing applied to the caption font by PXTextStyles::tracked.
    static constexpr qreal tracking = 0.4;
    // The tint's opacity for the capsule fill, and below it the opacity for its outline.
    static constexpr qreal fillOpacity = 0.14;
    static constexpr qreal strokeOpacity = 0.32;

    // An empty `symbol` means none.
    PXPill(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    // Coordinates are relative to a box of `size` at the origin; paint() shifts them into its
    // rect.
    struct Layout {
        QSizeF size;
        QRectF symbolRect; // empty without a symbol
        QPointF textBaseline;
    };
    static QFont textFont();
    static Layout layout(const QString &text, const QString &symbol);
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, const QString &symbol,
                      const QColor &tint);

    QSize sizeHint() const override;
    // A fixed policy plus this minimum keeps the pill from ever being squeezed below its content.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_symbol;
    QColor m_tint;
    // Holds the rendered pill between paints; paintEvent passes it the key that describes the
    // content.
    PXLayerCache m_cache;
};
