#include "Pexora/ui/PXAnimationClock.h"

#include <QDateTime>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// While none of the subscribers' windows is exposed (minimised, on another desktop), the clock
// only looks now and then whether one came back.
constexpr int idlePollIntervalMs = 250;

bool isOnScreen(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    const QWidget *top = w->window();
    const QWindow *handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isExposed() && !(top->windowState() & Qt::WindowMinimized);
}

} // namespace

PXAnimationClock &PXAnimationClock::instance()
{
    static PXAnimationClock clock;
    return clock;
}

PXAnimationClock::PXAnimationClock()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    m_steady.start();
    connect(&m_timer, &QTimer::timeout, this, &PXAnimationClock::tick);
}

double PXAnimationClock::sourceTime() const
{
    if (m_source)
        return m_source();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceDateOffset;
}

double PXAnimationClock::now() const
{
    return m_timer.isActive() ? m_frameTime : sourceTime();
}

void PXAnimationClock::setTimeSource(std::function<double()> source)
{
    m_source = std::move(source);
    m_frameTime = sourceTime();
}

void PXAnimationClock::subscribe(QWidget *widget, Rate rate)
{
    if (!widget)
        return;
    if (auto it = m_subscribers.find(widget); it != m_subscribers.end()) {
        it->rate = rate;
        return;
    }
    const auto destroyed = connect(widget, &QObject::destroyed, this, [this, widget] {
        m_subscribers.remove(widget);
        if (m_subscribers.isEmpty())
            m_timer.stop();
    });
    m_subscribers.insert(widget, Subscription{destroyed, rate});
    if (!m_timer.isActive()) {
        m_frameTime = sourceTime();
        m_nextFrameMs = double(m_steady.elapsed());
        scheduleNext(true);
    }
}

void PXAnimationClock::unsubscribe(QWidget *widget)
{
    auto it = m_subscribers.find(widget);
    if (it == m_subscribers.end())
        return;
    disconnect(it->destroyed);
    m_subscribers.erase(it);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void PXAnimationClock::setSubscribed(QWidget *widget, bool subscribed, Rate rate)
{
    if (subscribed)
        subscribe(widget, rate);
    else
        unsubscribe(widget);
}

bool PXAnimationClock::isSubscribed(const QWidget *widget) const
{
    return m_subscribers.contains(const_cast<QWidget *>(widget));
}

int PXAnimationClock::frameStep() const
{
    for (const Subscription &s : m_subscribers) {
        if (s.rate == Rate::full)
            return 1;
    }
    return 2;
}

void PXAnimationClock::scheduleNext(bool onScreen)
{
    // Frames on a fixed 60 Hz grid of deadlines: whole-millisecond timer intervals would drift
    // to 62.5 Hz, and a late frame does not push the later ones back.
    const double now = double(m_steady.elapsed());
    const int step = frameStep();
    const double period = onScreen ? step * 1000.0 / framesPerSecond : idlePollIntervalMs;
    // Half-rate subscribers paint on even frames, whichever rate the clock runs at.
    m_frameIndex = (m_frameIndex + step) / step * step;
    m_nextFrameMs += period;
    if (m_nextFrameMs < now)
        m_nextFrameMs = now + period;
    m_timer.start(std::max(1, int(std::lround(m_nextFrameMs - now))));
}

void PXAnimationClock::tick()
{
    m_frameTime = sourceTime();
    m_tickFrame = m_frameIndex;
    bool anyOnScreen = false;
    // A repaint may unsubscribe (a settled spring), so walk a copy.
    const QList<QWidget *> widgets = m_subscribers.keys();
    for (QWidget *w : widgets) {
        const auto it = m_subscribers.constFind(w);
        if (it == m_subscribers.constEnd() || !isOnScreen(w))
            continue;
        anyOnScreen = true;
        if (isFrameFor(it->rate))
            w->update();
    }
    if (!m_subscribers.isEmpty())
        scheduleNext(anyOnScreen);
    Q_EMIT ticked(m_frameTime);
}
