/*
 * Paints three bottom-aligned bars that grow in height; bars below the level take the tint and the
 * rest a faint white. The static state and geometry helpers serve both this widget's painting and
 * callers that draw bars with their own painter.
 */
#include "Pexora/ui/PXSignalBars.h"

#include "Pexora/ui/PXTheme.h"

#include <QPainter>

PXSignalBars::PXSignalBars(qint64 level, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_level(level), m_tint(tint)
{
    // The widget is fixed at its 16×14 hint, and mouse events pass through to the widget beneath.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PXSignalBars::setLevel(qint64 level)
{
    if (level == m_level)
        return;
    m_level = level;
    update();
}

void PXSignalBars::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

PXSignalBars::State PXSignalBars::computeBarsState(qint64 level)
{
    State s;
    for (int i = 0; i < barCount; ++i)
        s.lit[size_t(i)] = i < level;
    return s;
}

QRectF PXSignalBars::barRect(int index, QPointF origin)
{
    // Heights grow by 4 per bar from 6: bar 2 is 14 tall and starts at x = 2 × (4 + 2) = 12.
    const qreal h = 6 + 4 * index;
    return {origin.x() + index * (barWidth + barSpacing), origin.y() + height - h, barWidth, h};
}

void PXSignalBars::drawBars(QPainter &painter, const QRectF &rect, const State &state, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Bars stand on the frame's bottom edge.
    const QPointF origin(rect.left(), rect.bottom() - height);
    for (int i = 0; i < barCount; ++i) {
        painter.setBrush(state.lit[size_t(i)] ? tint : PXTheme::withOpacity(Qt::white, unlitOpacity));
        painter.drawRoundedRect(barRect(i, origin), 1, 1);
    }
    painter.restore();
}

QSize PXSignalBars::sizeHint() const
{
    // 3 × 4 + 2 × 2 = 16 wide and 14 tall.
    return {int(barCount * barWidth + (barCount - 1) * barSpacing), int(height)};
}

void PXSignalBars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawBars(p, rect(), computeBarsState(m_level), m_tint);
}
