/*
 * A graphics effect that fades a widget and, optionally, scales or moves it while showing or
 * hiding it. setShown() is the entry point. It either applies the end state at once or attaches a
 * PXTransition, which drives a progress value from 0 (hidden) to 1 (shown) with a
 * QVariantAnimation. draw() derives the opacity, scale and offset from that progress. When the
 * animation finishes, settle() runs through the event queue, removes the effect (which deletes
 * it), hides the widget if it was hiding, and calls the done callback.
 */
#include "Pexora/ui/PXTransition.h"

#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXSpring.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

namespace {

// Dynamic property that holds the state last requested, so isShown() reports the target even while
// a hide animation is still running.
const char *const shownProperty = "pxTransitionShown";

// Springs as easing curves; the few that the screens use have their own entry points, because a
// custom easing curve is a plain function.
struct SpringCurve {
    double response;
    double damping;
    int durationMs;
};

constexpr SpringCurve emblemSpring{0.5, 0.7, 900};
constexpr SpringCurve overlaySpring{0.35, 1.0, 450};

// Samples PXSpring at the elapsed time in seconds, progress × duration. Example: the emblem spring
// at progress 0.5 is sampled at 0.45 s. A progress of 1 or more returns exactly 1, so the
// animation ends at rest whatever the spring's value would be there.
qreal evaluate(const SpringCurve &s, qreal progress)
{
    if (progress >= 1)
        return 1;
    return PXSpring::evaluate(s.response, s.damping, 0, 0, 1, progress * s.durationMs / 1000.0).value;
}

qreal emblemCurve(qreal progress) { return evaluate(emblemSpring, progress); }
qreal overlayCurve(qreal progress) { return evaluate(overlaySpring, progress); }

} // namespace

PXTransition::Spec PXTransition::fade(int durationMs)
{
    Spec s;
    s.durationMs = durationMs;
    return s;
}

PXTransition::Spec PXTransition::fadeScale(qreal scale, double response, double dampingFraction)
{
    Spec s;
    s.fromScale = scale;
    QEasingCurve curve;
    // Only the emblem's exact parameter pair selects the emblem curve; any other pair gets the
    // overlay spring. The parameters set no curve of their own, and the duration always comes from
    // the chosen spring.
    if (response == emblemSpring.response && dampingFraction == emblemSpring.damping) {
        curve.setCustomType(&emblemCurve);
        s.durationMs = emblemSpring.durationMs;
    } else {
        curve.setCustomType(&overlayCurve);
        s.durationMs = overlaySpring.durationMs;
    }
    s.easing = curve;
    return s;
}

PXTransition::Spec PXTransition::fadeMove(QPointF offset, int durationMs)
{
    Spec s;
    s.fromOffset = offset;
    s.durationMs = durationMs;
    return s;
}

PXTransition::PXTransition(QWidget *widget, const Spec &spec) : QGraphicsEffect(widget), m_widget(widget), m_spec(spec)
{
    // The animation is a child of the effect, so removing the effect also deletes the animation.
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Removing the effect deletes it, so not from inside its own animation's signal.
        QMetaObject::invokeMethod(this, &PXTransition::settle, Qt::QueuedConnection);
    });
}

bool PXTransition::isShown(const QWidget *widget)
{
    const QVariant v = widget->property(shownProperty);
    return v.isValid() ? v.toBool() : !widget->isHidden();
}

void PXTransition::setShown(QWidget *widget, bool shown, const Spec &spec, std::function<void()> done)
{
    if (!widget)
        return;
    widget->setProperty(shownProperty, shown);
    auto *current = qobject_cast<PXTransition *>(widget->graphicsEffect());
    // Nothing moves before the window is on screen: the first state simply is.
    const QWidget *top = widget->window();
    const QWindow *handle = top->windowHandle();
    const QWidget *parent = widget->parentWidget();
    // Motion is skipped when reduced motion is on, or when the window or the parent is not visible
    // or not exposed. In those cases the widget jumps straight to its end state.
    const bool still = PXMotion::instance().reduceMotion() || !top->isVisible() || !handle || !handle->isExposed()
        || (parent && !parent->isVisible());
    if (still) {
        if (current)
            widget->setGraphicsEffect(nullptr);
        widget->setVisible(shown);
        if (done)
            done();
        return;
    }
    if (!current) {
        // Nothing is animating and the widget is already in the requested state, so only the
        // callback runs.
        if (widget->isHidden() == !shown) {
            if (done)
                done(); // already where it should be
            return;
        }
        current = new PXTransition(widget, spec);
        // A new effect starts from the opposite end, so showing fades in from 0 and hiding fades
        // out from 1.
        current->m_progress = shown ? 0 : 1;
        widget->setGraphicsEffect(current);
    }
    // Shown before the animation starts, so the fade-in is visible; hiding waits for settle().
    if (shown)
        widget->show();
    // Replaces any earlier callback, so a transition that is turned around drops the done of the
    // first request.
    current->m_done = std::move(done);
    current->run(shown);
}

void PXTransition::settle()
{
    QWidget *w = m_widget;
    // Returns if the widget is gone, or if the animation was restarted after this queued call was
    // posted, which happens when a transition is turned around.
    if (!w || m_animation->state() == QAbstractAnimation::Running)
        return;
    // Target and callback are copied out first, because the next line destroys this object.
    const bool shown = m_target;
    std::function<void()> done = std::move(m_done);
    w->setGraphicsEffect(nullptr); // deletes this
    if (!shown)
        w->hide();
    if (done)
        done();
}

void PXTransition::run(bool shown)
{
    m_target = shown;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->setEasingCurve(m_spec.easing);
    // Duration is scaled by the distance left to travel. Example: 250 ms with progress 0.4 toward
    // 1 gives 150 ms. The minimum is 1 ms, so a zero distance still finishes and triggers
    // settle().
    m_animation->setDuration(std::max(1, int(m_spec.durationMs * std::abs((shown ? 1.0 : 0.0) - m_progress))));
    m_animation->start();
}

void PXTransition::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void PXTransition::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const qreal p = m_progress;
    // Only the opacity is clamped, because a spring can overshoot past 1; scale and offset follow
    // the raw progress. Example: fromScale 0.9 at p 0.5 gives scale 0.95.
    const qreal opacity = std::clamp(p, 0.0, 1.0);
    const qreal scale = m_spec.fromScale + (1 - m_spec.fromScale) * p;
    const QPointF shift = m_spec.fromOffset * (1 - p);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity);
    const QPointF c = sourceBoundingRect(Qt::LogicalCoordinates).center();
    // Translates to the centre, scales, then translates back, so the scale is about the widget's
    // centre; the shift moves the whole image.
    painter->translate(c + shift);
    painter->scale(scale, scale);
    painter->translate(-c);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
