/*
 * A widget that reveals or hides its content by sliding it in from one edge. Its height and
 * opacity follow a spring progress between 0 and 1, driven by the shared animation clock's ticks.
 * apply() is the one place that turns progress into opacity, holder visibility, maximum height and
 * content geometry. setRevealed picks between an instant jump and an animation, and tick ends the
 * animation once the spring settles.
 */
#include "Pexora/app/PXPermissionReveal.h"

#include "Pexora/ui/PXAnimationClock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace {

constexpr double dampingFraction = 0.85;

} // namespace

PXPermissionReveal::PXPermissionReveal(QWidget *content, Edge edge, double response, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_edge(edge)
    , m_spring(response, dampingFraction, 0)
{
    Q_ASSERT(content);
    // The content may draw beyond itself through sibling widgets (a button's glow); hiding a
    // holder hides those together with it.
    m_holder = new QWidget(this);
    m_holder->setAttribute(Qt::WA_NoSystemBackground);
    content->setParent(m_holder);
    content->show();
    // The height moves with the motion while the minimum stays put, so a window's minimum size
    // does not change on every frame.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setEnabled(false);
    setGraphicsEffect(m_fade);
    // The widget starts fully collapsed.
    apply(0);
}

void PXPermissionReveal::setContentMargins(QMargins margins, int collapsedHeight)
{
    m_margins = margins;
    m_collapsedHeight = collapsedHeight;
    apply(m_progress);
}

void PXPermissionReveal::setMaximumContentWidth(int width)
{
    m_maxContentWidth = width;
    placeContent();
}

int PXPermissionReveal::fullHeight() const
{
    const int content = m_content ? m_content->sizeHint().height() : 0;
    return m_margins.top() + content + m_margins.bottom();
}

int PXPermissionReveal::heightFor(qreal progress) const
{
    // Example: with a collapsed height of 10, a full height of 110 and progress 0.5, the height is
    // 60.
    return qRound(m_collapsedHeight + progress * (fullHeight() - m_collapsedHeight));
}

QSize PXPermissionReveal::sizeHint() const
{
    const int width = (m_content ? m_content->sizeHint().width() : 0) + m_margins.left() + m_margins.right();
    return {width, heightFor(m_progress)};
}

QSize PXPermissionReveal::minimumSizeHint() const
{
    // The minimum is fixed at the collapsed height, whatever the progress.
    return {0, m_collapsedHeight};
}

void PXPermissionReveal::setRevealed(bool revealed, bool animated)
{
    // Nothing to do when the target is unchanged and the widget is already moving toward it or
    // resting on it.
    if (revealed == m_revealed && (m_animating || m_progress == (revealed ? 1 : 0)))
        return;
    m_revealed = revealed;
    PXAnimationClock &clock = PXAnimationClock::instance();
    const double target = revealed ? 1 : 0;
    // A hidden widget, or a call without animation, jumps straight to the target and leaves the
    // clock.
    if (!animated || !isVisible()) {
        m_spring.jumpTo(target);
        m_animating = false;
        disconnect(m_tick);
        clock.unsubscribe(this);
        apply(target);
        return;
    }
    m_spring.setTarget(target, clock.now());
    // The widget subscribes to the clock only once per animation; a retarget mid-motion reuses the
    // running subscription.
    if (!m_animating) {
        m_animating = true;
        clock.subscribe(this);
        m_tick = connect(&clock, &PXAnimationClock::ticked, this, &PXPermissionReveal::tick);
    }
}

void PXPermissionReveal::tick(double now)
{
    // A widget hidden mid-motion snaps to the target, since no frames would be shown.
    if (m_spring.isSettled(now) || !isVisible()) {
        m_spring.jumpTo(m_spring.target());
        m_animating = false;
        disconnect(m_tick);
        PXAnimationClock::instance().unsubscribe(this);
        apply(m_spring.target());
        return;
    }
    // The spring may pass its target, so the value is clamped to 0..1 before use.
    apply(std::clamp(m_spring.value(now), 0.0, 1.0));
}

void PXPermissionReveal::apply(qreal progress)
{
    m_progress = progress;
    // Only in between is the box drawn through the fade: at rest it costs nothing.
    m_fade->setOpacity(progress);
    m_fade->setEnabled(progress > 0 && progress < 1);
    m_holder->setVisible(progress > 0);
    // With the Maximum size policy, this maximum is what the layout gives the widget as its
    // height.
    setMaximumHeight(heightFor(progress));
    updateGeometry();
    placeContent();
}

void PXPermissionReveal::placeContent()
{
    m_holder->setGeometry(rect());
    if (!m_content)
        return;
    const int available = std::max(0, width() - m_margins.left() - m_margins.right());
    // The width is capped by the available width, the set maximum and the content's own maximum,
    // then centred.
    const int w = std::min({available, m_maxContentWidth, m_content->maximumWidth()});
    const int x = m_margins.left() + (available - w) / 2;
    const int h = m_content->sizeHint().height();
    // Example: with a top edge, a top margin of 8, a content height of 40 and progress 0.5, travel
    // is 48 and y = 8 - 24 = -16. At progress 0 the content sits wholly above the box.
    const int travel = h + (m_edge == Edge::top ? m_margins.top() : m_margins.bottom());
    int y = m_margins.top();
    if (m_edge == Edge::top)
        y -= qRound((1 - m_progress) * travel);
    else
        y = height() - m_margins.bottom() - h + qRound((1 - m_progress) * travel);
    m_content->setGeometry(x, y, w, h);
}

bool PXPermissionReveal::event(QEvent *event)
{
    // A layout request, such as a change in the content's size hint, re-applies the current
    // progress so the height follows.
    if (event->type() == QEvent::LayoutRequest)
        apply(m_progress);
    return QWidget::event(event);
}

void PXPermissionReveal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}
