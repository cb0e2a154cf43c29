/*
 * Renders the confidence ring as two layers. The widget paints only the centred number and percent
 * sign. A PXOverhang child, given margins wide enough for half the stroke plus the glow, paints
 * the track, the arc and its blurred glow, so these can reach past the widget's frame. The glow
 * image is rendered once per fraction, size, pixel ratio and tint and reused on later repaints.
 * Setting the value refreshes both layers and the accessible description; setting the tint
 * refreshes only the overhang, because the label uses fixed colours.
 */
#include "Pexora/ui/PXConfidenceRing.h"

#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

// Half the stroke lies outside the frame, and the glow beyond that.
int ringMargin()
{
    // With lineWidth 5 the stroke adds 2.5, the glow adds PXShadow::extent(6), and the sum is
    // rounded up to a whole pixel margin on every side.
    return int(std::ceil(PXConfidenceRing::lineWidth / 2 + PXShadow::extent(PXConfidenceRing::glowRadius)));
}

} // namespace

PXConfidenceRing::PXConfidenceRing(qint64 value, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent), m_value(value), m_tint(tint), m_size(size)
{
    // The widget is a square of m_size rounded up, so 63.2 gives 64 by 64.
    setFixedSize(sizeHint());
    setAccessibleName(tr("Confidence"));
    setAccessibleDescription(computeRingState(value).accessibleValue);
    const int m = ringMargin();
    // The overhang is parented to this widget, so Qt deletes it with the ring; its callback reads
    // m_value and m_tint at paint time rather than capturing them.
    m_ring = new PXOverhang(this, QMargins(m, m, m, m), [this](QPainter &p, const QRectF &f) { paintRing(p, f); });
}

void PXConfidenceRing::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleDescription(computeRingState(value).accessibleValue);
    update();
    m_ring->update();
}

void PXConfidenceRing::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    m_ring->update();
}

PXConfidenceRing::State PXConfidenceRing::computeRingState(qint64 value)
{
    State s;
    // Only the fraction is clamped: -5 gives 0, 45 gives 0.45, and 130 gives 1.
    s.fraction = qreal(std::clamp<qint64>(value, 0, 100)) / 100.0;
    // The label keeps the raw value, so 130 shows "130" while the arc is already a full turn.
    s.label = QString::number(value);
    s.accessibleValue = s.label + QStringLiteral(" percent");
    return s;
}

QPainterPath PXConfidenceRing::arcPath(const QRectF &circle, qreal fraction)
{
    QPainterPath path;
    // A zero or negative fraction yields an empty path, which paintRing treats as no arc to draw.
    if (fraction <= 0)
        return path;
    // Qt's angles run counter-clockwise from three o'clock; a negative span runs clockwise.
    path.arcMoveTo(circle, 90);
    // A fraction of 0.25 spans -90 degrees, ending at three o'clock; min stops the arc at one full
    // turn if a caller passes more than 1.
    path.arcTo(circle, 90, -360 * std::min<qreal>(fraction, 1));
    return path;
}

void PXConfidenceRing::drawLabel(QPainter &painter, const QRectF &frame, const State &state)
{
    const qreal size = std::min(frame.width(), frame.height());
    const QFont numberFont = PXTextStyles::systemFont(0.3 * size, QFont::Bold, PXFontDesign::rounded);
    const QFont percentFont = PXTextStyles::systemFont(0.14 * size, QFont::DemiBold);
    const QFontMetricsF nm(numberFont), pm(percentFont);
    // The number and the percent sign are stacked, and the pair is centred vertically: top sits
    // half their combined line heights above the frame's centre.
    const qreal top = frame.center().y() - (nm.height() + pm.height()) / 2;
    painter.save();
    painter.setPen(Qt::white);
    // Each line is centred horizontally on its own measured advance.
    const qreal numberWidth = PXTextStyles::advance(numberFont, state.label, true);
    PXTextStyles::drawText(painter, {frame.center().x() - numberWidth / 2, top + nm.ascent()}, numberFont, state.label,
                           true);
    painter.setPen(PXTheme::textSecondary);
    painter.setFont(percentFont);
    const QString percent = QStringLiteral("%");
    painter.drawText(QPointF(frame.center().x() - pm.horizontalAdvance(percent) / 2, top + nm.height() + pm.ascent()),
                     percent);
    painter.restore();
}

QSize PXConfidenceRing::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PXConfidenceRing::paintRing(QPainter &painter, const QRectF &frame)
{
    const State state = computeRingState(m_value);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(PXTheme::withOpacity(Qt::white, trackOpacity), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(frame);
    const QPainterPath arc = arcPath(frame, state.fraction);
    if (arc.isEmpty())
        return;

    // A change in fraction, ring size, pixel ratio or tint changes the key and re-renders the
    // glow; otherwise the cached image is drawn unchanged.
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(state.fraction).arg(m_size).arg(dpr).arg(m_tint.name(QColor::HexArgb));
    if (key != m_glowKey) {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth);
        stroker.setCapStyle(Qt::RoundCap);
        // The glow image covers the whole overhang with its origin at 0,0, so it can spread into
        // the margins and is drawn at 0,0.
        const QRectF bounds(QPointF(0, 0), QSizeF(m_ring->size()));
        // The glow follows the outline of the round-capped stroke, not the arc's centre line, so
        // it hugs the visible band.
        m_glowCache = PXShadow::render(stroker.createStroke(arc), bounds, dpr, glowRadius,
                                       PXTheme::withOpacity(m_tint, glowOpacity));
        m_glowKey = key;
    }
    painter.drawImage(QPointF(0, 0), m_glowCache);
    // The solid arc is drawn after the glow so it sits on top of it.
    painter.setPen(QPen(m_tint, lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(arc);
}

void PXConfidenceRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the label is painted here; the track, arc and glow come from the overhang's callback.
    drawLabel(p, rect(), computeRingState(m_value));
}
