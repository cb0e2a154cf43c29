/*
 * Draws a symbol centred on a rounded square that has a diagonal gradient and a thin outline, both
 * derived from the tint. The widget stores the symbol, the tint and the size, and fixes its own
 * size to the side rounded up. It repaints through the static paint, which other code can also
 * call to draw the same badge into any rectangle.
 */
#include "Pexora/ui/PXIconBadge.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

PXIconBadge::PXIconBadge(const QString &symbol, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void PXIconBadge::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void PXIconBadge::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void PXIconBadge::setBadgeSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

PXIconBadge::Metrics PXIconBadge::metrics(qreal size)
{
    // A 40-point badge gives a corner radius of 12 and a 16-point symbol.
    return {0.3 * size, 0.4 * size};
}

void PXIconBadge::paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint)
{
    // A rectangle that is not square gets the largest centred square: 60 by 40 yields a 40 by 40
    // square moved 10 to the right.
    const qreal size = std::min(rect.width(), rect.height());
    const QRectF square(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    const Metrics m = metrics(size);
    // save and restore leave the caller's painter state unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, PXTheme::withOpacity(tint, 0.3));
    fill.setColorAt(1, PXTheme::withOpacity(tint, 0.1));
    painter.fillPath(PXShapes::continuousRoundedRect(square, m.cornerRadius), fill);
    // The outline follows the fill's curve just inside it, with a radius half a point smaller.
    painter.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(square, 1), m.cornerRadius - 0.5),
                       QPen(PXTheme::withOpacity(tint, 0.38), 1));
    PXSymbol::draw(painter, square, symbol, tint, m.symbolPointSize);
    painter.restore();
}

QSize PXIconBadge::sizeHint() const
{
    // Rounded up so that a size of 27.5 still fits, in a 28-pixel widget.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PXIconBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(QPointF(0, 0), QSizeF(m_size, m_size)), m_symbol, m_tint);
}
