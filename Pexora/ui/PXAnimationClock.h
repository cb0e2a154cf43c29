#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// The one frame clock of the interface. A widget subscribes while it is visible and its
// animation means something, and unsubscribes otherwise; the clock ticks only while somebody
// is subscribed, and every tick repaints the subscribers that are on screen. Painting reads
// now(), so every animation on screen shares one phase per frame. A slow, soft animation may
// ask for half the rate: the clock then wakes only as often as its fastest subscriber needs.
class PXAnimationClock : public QObject
{
    Q_OBJECT
public:
    // Seconds between the Unix epoch and 1 January 2001 UTC, the reference date of the radar.
    static constexpr double referenceDateOffset = 978307200.0;
    static constexpr double framesPerSecond = 60;
    enum class Rate { full, half };

    static PXAnimationClock &instance();

    // Seconds since 1 January 2001 UTC; frozen per frame while the clock runs.
    double now() const;

    // Subscribing again changes the rate.
    void subscribe(QWidget *widget, Rate rate = Rate::full);
    void unsubscribe(QWidget *widget);
    // Subscribes or unsubscribes.
    void setSubscribed(QWidget *widget, bool subscribed, Rate rate = Rate::full);
    bool isSubscribed(const QWidget *widget) const;
    // Whether the current tick is one of `rate`'s frames: for those that follow `ticked` and
    // repaint parts of themselves.
    bool isFrameFor(Rate rate) const { return rate == Rate::full || m_tickFrame % 2 == 0; }
    int subscriberCount() const { return int(m_subscribers.size()); }
    bool isRunning() const { return m_timer.isActive(); }

    // Replaces the wall clock, for tests; an empty function restores it.
    void setTimeSource(std::function<double()> source);

Q_SIGNALS:
    void ticked(double now);

private:
    PXAnimationClock();
    void tick();
    void scheduleNext(bool onScreen);
    // Frames of the 60 Hz grid between two ticks: 2 while every subscriber runs at half rate.
    int frameStep() const;
    double sourceTime() const;

    QTimer m_timer;
    struct Subscription {
        QMetaObject::Connection destroyed;
        Rate rate = Rate::full;
    };
    QHash<QWidget *, Subscription> m_subscribers;
    qint64 m_frameIndex = 0; // of the next tick, on the 60 Hz grid
    qint64 m_tickFrame = 0;  // of the tick under way
    std::function<double()> m_source;
    double m_frameTime = 0;
    QElapsedTimer m_steady;
    double m_nextFrameMs = 0; // on m_steady
};
