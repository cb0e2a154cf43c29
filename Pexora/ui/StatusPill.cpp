/*
 * Draws a scan status as a tinted capsule with a label and, while scanning, a dot and two arcs
 * whose opacities cycle over time. The capsule and label go through a layer cache, and each
 * animation frame paints only the waves on top of it. The widget subscribes to the animation clock
 * only while it is visible, scanning and not in reduced motion. That condition is checked again on
 * show, on a status change and on a change of the motion setting, and hiding always unsubscribes.
 * m_effectStart is reset when scanning begins, so the waves start from the dot.
 */
#include "Pexora/ui/StatusPill.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Alphas applied to the tint: the capsule fill, its one-pixel outline, and the floor a wave layer
// fades to when unlit.
constexpr qreal fillOpacity = 0.14;
constexpr qreal strokeOpacity = 0.32;
constexpr qreal dimOpacity = 0.3;
constexpr qreal symbolPointSize = 10; // caption2

} // namespace

StatusPill::StatusPill(PXScanStatus status, QWidget *parent) : QWidget(parent), m_status(status)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text(status));
    connect(&PXMotion::instance(), &PXMotion::reduceMotionChanged, this, [this] {
        updateSubscription();
        update();
    });
}

void StatusPill::setStatus(PXScanStatus status)
{
    if (status == m_status)
        return;
    const bool wasScanning = showsSymbol(m_status);
    m_status = status;
    // Only the move from a non-scanning status into scanning restarts the effect; going from "3 of
    // 12" to "4 of 12" keeps the waves in phase.
    if (!wasScanning && showsSymbol(status))
        m_effectStart = PXAnimationClock::instance().now();
    setAccessibleName(text(status));
    // The label width and whether the symbol shows can both change, so the layout is asked to read
    // the size hint again.
    updateGeometry();
    updateSubscription();
    update();
}

QString StatusPill::text(const PXScanStatus &status)
{
    switch (status.kind()) {
    case PXScanStatus::Case::scanning:
        // If either count is zero the progress is not known, so "0 of 12" shows as "Scanning…".
        if (status.first() == 0 || status.second() == 0)
            return QStringLiteral("Scanning\u2026");
        return QString::number(status.first()) + QStringLiteral(" of ") + QString::number(status.second());
    case PXScanStatus::Case::found:
        return QString::number(status.first()) + QStringLiteral(" found");
    case PXScanStatus::Case::idle:
        return QStringLiteral("Idle");
    case PXScanStatus::Case::error:
        return QStringLiteral("Error");
    }
    return {};
}

QColor StatusPill::tint(const PXScanStatus &status)
{
    switch (status.kind()) {
    case PXScanStatus::Case::scanning:
        return PXTheme::accent;
    case PXScanStatus::Case::found:
        return PXTheme::green;
    case PXScanStatus::Case::idle:
        return PXTheme::textSecondary;
    case PXScanStatus::Case::error:
        return PXTheme::red;
    }
    return PXTheme::textSecondary;
}

bool StatusPill::showsSymbol(const PXScanStatus &status)
{
    return status.kind() == PXScanStatus::Case::scanning;
}

std::array<qreal, 3> StatusPill::waveOpacities(double elapsed, bool animating)
{
    if (!animating)
        return {1, 1, 1};
    // Dot, inner wave, outer wave light in turn, then a beat with all dim; each layer fades in
    // and out around its step so the effect runs smoothly.
    const double cycle = 4 * waveStep;
    // fmod keeps the sign of elapsed, so a negative time is moved back into the range 0 to cycle
    // (1.4 s with a step of 0.35 s).
    double t = std::fmod(elapsed, cycle);
    if (t < 0)
        t += cycle;
    const double phase = t / waveStep; // 0...4
    std::array<qreal, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // Layer i peaks at phase i + 0.5 and is lit within one step of it. For example, at 0.35 s
        // (phase 1.0) the dot and the inner wave are each half lit, giving 0.3 + 0.7 * 0.5 = 0.65,
        // while the outer wave is at 0.3. From phase 3.5 to 4 all three rest at 0.3.
        const double lit = std::clamp(1.0 - std::abs(phase - (i + 0.5)), 0.0, 1.0);
        out[size_t(i)] = dimOpacity + (1 - dimOpacity) * lit;
    }
    return out;
}

QFont StatusPill::textFont()
{
    return PXTextStyles::font(PXTextStyle::caption2, QFont::Bold);
}

qreal StatusPill::symbolSide() const
{
    return PXSymbol::glyphExtent(symbolPointSize);
}

bool StatusPill::isAnimating() const
{
    return PXAnimationClock::instance().isSubscribed(this);
}

void StatusPill::updateSubscription()
{
    // Ticks are wanted only when a frame would differ: the widget is visible, the status is
    // scanning and reduced motion is off.
    PXAnimationClock::instance().setSubscribed(
        this, isVisible() && showsSymbol(m_status) && !PXMotion::instance().reduceMotion());
}

void StatusPill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSubscription();
}

void StatusPill::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Unsubscribes outright; showEvent decides again from the current state.
    PXAnimationClock::instance().unsubscribe(this);
}

QSize StatusPill::sizeHint() const
{
    const QFont f = textFont();
    const QFontMetricsF fm(f);
    const bool symbol = showsSymbol(m_status);
    const qreal width = PXTextStyles::advance(f, text(m_status), true) + (symbol ? symbolSide() + spacing : 0);
    const qreal height = std::max(fm.height(), symbol ? symbolSide() : 0);
    // Content plus padding, rounded up. For example, a 40.3-wide label with no symbol and a
    // 13-high font give ceil(40.3 + 18) = 59 by ceil(13 + 8) = 21.
    return QSizeF(std::ceil(width + 2 * paddingH), std::ceil(height + 2 * paddingV)).toSize();
}

QRectF StatusPill::symbolBox() const
{
    const QFont f = textFont();
    const qreal side = symbolSide();
    // The symbol and the label are centred together as one run: the box starts half the run's
    // width left of centre, and paintBody starts the label one spacing to the right of it.
    const qreal contentWidth = PXTextStyles::advance(f, text(m_status), true) + side + spacing;
    const QRectF r = rect();
    return {r.center().x() - contentWidth / 2, r.center().y() - side / 2, side, side};
}

void StatusPill::paintBody(QPainter &p) const
{
    const QRectF r = rect();
    const QColor c = tint(m_status);
    p.fillPath(PXShapes::capsule(r), PXTheme::withOpacity(c, fillOpacity));
    p.strokePath(PXShapes::capsule(PXShapes::strokeInset(r, 1)), QPen(PXTheme::withOpacity(c, strokeOpacity), 1));
    const QFont f = textFont();
    const QFontMetricsF fm(f);
    const QString label = text(m_status);
    const bool symbol = showsSymbol(m_status);
    // Without the symbol the label alone is centred.
    const qreal x = symbol ? symbolBox().right() + spacing : r.center().x() - PXTextStyles::advance(f, label, true) / 2;
    p.setPen(c);
    // The baseline is placed so that the midpoint between ascent and descent sits on the capsule's
    // vertical centre.
    PXTextStyles::drawText(p, {x, r.center().y() + (fm.ascent() - fm.descent()) / 2}, f, label, true);
}

void StatusPill::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The capsule and text only change with the status; each frame of the waves just copies them.
    m_body.draw(p, event->region(), size(), devicePixelRatioF(), text(m_status), [this](QPainter &cp) { paintBody(cp); });
    if (!showsSymbol(m_status))
        return;
    // The waves, drawn rather than taken from the icon font, so each layer can light alone.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = tint(m_status);
    // With reduced motion, waveOpacities returns all layers at full opacity, so the waves are
    // drawn still.
    const bool animating = !PXMotion::instance().reduceMotion();
    const auto layers = waveOpacities(PXAnimationClock::instance().now() - m_effectStart, animating);
    const QRectF box = symbolBox();
    const qreal side = box.width();
    // In units of the symbol side: the dot sits at 0.22 with radius 0.12, and the arcs have radii
    // 0.39 and 0.66 and are stroked 0.11 wide.
    const QPointF dot(box.left() + side * 0.22, box.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(PXTheme::withOpacity(c, layers[0]));
    p.drawEllipse(dot, side * 0.12, side * 0.12);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        const qreal radius = side * (0.12 + 0.27 * i);
        const QRectF arc(dot - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        p.setPen(QPen(PXTheme::withOpacity(c, layers[size_t(i)]), side * 0.11, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree; this is a 90° arc centred on the right, from
        // -45° to +45°.
        p.drawArc(arc, -45 * 16, 90 * 16);
    }
}
