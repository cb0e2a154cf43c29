/*
 * Paints one symbol through PXSymbol into the widget's whole rect, at a fixed square size derived
 * from the point size.
 */
#include "Pexora/detail/PXSymbolIcon.h"

#include "Pexora/ui/PXSymbol.h"

#include <QPainter>

#include <cmath>

PXSymbolIcon::PXSymbolIcon(const QString &symbol, const QColor &color, qreal pointSize, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_pointSize(pointSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PXSymbolIcon::sizeHint() const
{
    // Rounds the glyph extent up so the square is at least as large as the glyph: an extent of
    // 13.2 gives 14.
    const int side = int(std::ceil(PXSymbol::glyphExtent(m_pointSize)));
    return QSize(side, side);
}

void PXSymbolIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    PXSymbol::draw(p, rect(), m_symbol, m_color, m_pointSize);
}
