/*
 * Draws a still dot in its own frame and leaves the pulsing ring to an overhang child.
 * runUpdateStep decides from the active flag and the motion setting whether to pulse, records when
 * the pulse started, and subscribes the ring to the shared clock at half rate. Hiding the dot
 * unsubscribes the ring. Each frame the ring takes its size and opacity from the clock time since
 * the start, so its phase does not depend on how many frames ran.
 */
#include "Pexora/ui/PXLiveDot.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXEasing.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>

#include <cmath>

namespace {

// Room for the grown ring: 2.6 x 7 = 18.2 points across, centred on the dot.
constexpr int ringMargin = 7;

} // namespace

PXLiveDot::PXLiveDot(const QColor &tint, bool isActive, QWidget *parent)
    : QWidget(parent), m_tint(tint), m_active(isActive)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overhang reaches 7 points beyond each side and calls paintPulse with the dot's
    // rectangle, so the ring can grow past the widget.
    m_ring = new PXOverhang(this, QMargins(ringMargin, ringMargin, ringMargin, ringMargin),
                            [this](QPainter &p, const QRectF &dotRect) { paintPulse(p, dotRect); });
}

QSize PXLiveDot::sizeHint() const
{
    return {int(dotSize), int(dotSize)};
}

void PXLiveDot::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
    m_ring->update();
}

void PXLiveDot::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    runUpdateStep();
}

PXLiveDot::PulseFrame PXLiveDot::pulseFrame(bool pulse, double elapsed)
{
    if (!pulse)
        return {};
    // A negative elapsed time counts as 0, and the modulo restarts the ring every 1.4 s: an
    // elapsed time of 2.1 s gives progress 0.5.
    const double progress = std::fmod(std::max(0.0, elapsed), pulseDuration) / pulseDuration;
    const qreal eased = PXEasing::easeOut(progress);
    // Scale grows from 1 to 2.6 while opacity falls from 0.9 to 0; paintPulse also multiplies the
    // opacity by pulseFillOpacity.
    return {1 + (pulseScale - 1) * eased, restOpacity * (1 - eased)};
}

void PXLiveDot::runUpdateStep()
{
    auto &clock = PXAnimationClock::instance();
    if (!shouldPulse(m_active, PXMotion::instance().reduceMotion())) {
        m_pulse = false;
        clock.unsubscribe(m_ring);
    } else {
        // The start time is kept while already pulsing, so running the step again on show does not
        // restart a ring mid-grow.
        if (!m_pulse)
            m_pulseStart = clock.now();
        m_pulse = true;
        // A soft ring around a few pixels: half the frame rate looks the same.
        clock.setSubscribed(m_ring, isVisible(), PXAnimationClock::Rate::half);
    }
    // The ring repaints in both branches, so a stopped pulse is cleared at once.
    m_ring->update();
}

void PXLiveDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runUpdateStep();
}

void PXLiveDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // showEvent runs the update step again to resume the pulse.
    PXAnimationClock::instance().unsubscribe(m_ring);
}

void PXLiveDot::paintPulse(QPainter &painter, const QRectF &dotRect)
{
    if (!m_pulse)
        return; // at rest the ring lies exactly behind the dot
    // The phase comes from the clock's time, not from a count of frames.
    const PulseFrame f = pulseFrame(true, PXAnimationClock::instance().now() - m_pulseStart);
    const qreal d = dotSize * f.scale;
    const QRectF ring(dotRect.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    painter.setPen(Qt::NoPen);
    painter.setBrush(PXTheme::withOpacity(m_tint, pulseFillOpacity * f.opacity));
    painter.drawEllipse(ring);
}

void PXLiveDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint);
    p.drawEllipse(QRectF(0, 0, dotSize, dotSize));
}
