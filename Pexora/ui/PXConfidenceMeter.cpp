/*
 * Computes and draws the segmented meter. computeMeterState turns the value into a count of lit
 * segments. drawMeter places the capsules left to right from the rectangle's left edge, centred
 * vertically. The widget fixes its size from the segment width at construction, and the setters
 * only request a repaint.
 */
#include "Pexora/ui/PXConfidenceMeter.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

PXConfidenceMeter::PXConfidenceMeter(qint64 value, const QColor &tint, qreal segmentWidth, QWidget *parent)
    : QWidget(parent), m_value(value), m_tint(tint), m_segmentWidth(segmentWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed once here from the segment width given to the constructor, which no setter
    // changes afterwards.
    setFixedSize(sizeHint());
}

void PXConfidenceMeter::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void PXConfidenceMeter::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

PXConfidenceMeter::State PXConfidenceMeter::computeMeterState(qint64 value)
{
    const double clamped = double(std::clamp<qint64>(value, 0, 100));
    // For 41: 41/20 is 2.05, and ceil gives 3 lit segments; 100 gives 5, 0 or any negative value
    // gives 0, and anything over 100 gives 5.
    return {int(std::ceil(clamped / 20.0))};
}

QSizeF PXConfidenceMeter::meterSize(qreal segmentWidth)
{
    // With a segment width of 10: 5*10 + 4*2 gives 58 wide by 4 high.
    return {segmentCount * segmentWidth + (segmentCount - 1) * segmentSpacing, segmentHeight};
}

void PXConfidenceMeter::drawMeter(QPainter &painter, const QRectF &rect, const State &state, const QColor &tint,
                                  qreal segmentWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = meterSize(segmentWidth);
    const qreal top = rect.center().y() - size.height() / 2;
    for (int i = 0; i < segmentCount; ++i) {
        // Segments start at rect.left() whatever the rect's width, so a wider rect leaves its
        // extra space on the right.
        const QRectF segment(rect.left() + i * (segmentWidth + segmentSpacing), top, segmentWidth, segmentHeight);
        painter.fillPath(PXShapes::capsule(segment),
                         i < state.litSegments ? tint : PXTheme::withOpacity(Qt::white, unlitOpacity));
    }
    painter.restore();
}

QSize PXConfidenceMeter::sizeHint() const
{
    const QSizeF s = meterSize(m_segmentWidth);
    // Both sides are rounded up so the widget covers a fractional meter size; 58.5 becomes 59.
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void PXConfidenceMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawMeter(p, rect(), computeMeterState(m_value), m_tint, m_segmentWidth);
}
