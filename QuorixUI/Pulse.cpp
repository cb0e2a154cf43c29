/*
 * Drives a widget's opacity through a QGraphicsOpacityEffect from a QVariantAnimation that plays
 * one half-period at a time and flips direction at each end. update alone decides whether the
 * animation runs. It is called on construction, on each show and hide of the widget, when the
 * reduce-motion setting changes and after every half, and it stops the animation unless the widget
 * is visible and motion is allowed.
 */
#include "QuorixUI/Pulse.h"

#include "Pexora/ui/PXMotion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

Pulse *Pulse::apply(QWidget *widget)
{
    return new Pulse(widget);
}

Pulse::Pulse(QWidget *widget)
    : QObject(widget), m_widget(widget), m_effect(new QGraphicsOpacityEffect(widget)), m_animation(new QVariantAnimation(this))
{
    widget->setGraphicsEffect(m_effect);
    m_animation->setStartValue(high);
    m_animation->setEndValue(low);
    m_animation->setDuration(halfPeriodMs);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_effect->setOpacity(value.toReal()); });
    // Back and forth: every finished half starts the other half.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                          : QAbstractAnimation::Forward);
        update();
    });
    connect(&PXMotion::instance(), &PXMotion::reduceMotionChanged, this, &Pulse::update);
    widget->installEventFilter(this);
    update();
}

qreal Pulse::opacity() const
{
    return m_effect->opacity();
}

bool Pulse::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

bool Pulse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

void Pulse::update()
{
    const bool run = m_widget && m_widget->isVisible() && !PXMotion::instance().reduceMotion();
    if (!run) {
        m_animation->stop();
        // Reduce motion pins the still level; a widget that is only hidden is reset to full
        // opacity, so it comes back unfaded before the pulse restarts.
        m_effect->setOpacity(PXMotion::instance().reduceMotion() ? still : high);
        return;
    }
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
}
