#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// The one frame clock of the interface. A widget subscribes while it is visible and its
// animation means something, and unsubscribes otherwise; the clock ticks only while somebody
// is subscribed, and every tick repaints the subscribers that are on screen. Painting reads
// now(), so every animation on screen shares one phase per frame.
class PXAnimationClock : public QObject
{
    Q_OBJECT
public:
    // Seconds between the Unix epoch and 1 January 2001 UTC, the reference date of the radar.
    static constexpr double referenceDateOffset = 978307200.0;
    static constexpr double framesPerSecond = 60;

    static PXAnimationClock &instance();

    // Seconds since 1 January 2001 UTC; frozen per frame while the clock runs.
    double now() const;

    void subscribe(QWidget *widget);
    void unsubscribe(QWidget *widget);
    // Subscribes or unsubscribes.
    void setSubscribed(QWidget *widget, bool subscribed);
    bool isSubscribed(const QWidget *widget) const;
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
    double sourceTime() const;

    QTimer m_timer;
    QHash<QWidget *, QMetaObject::Connection> m_subscribers;
    std::function<double()> m_source;
    double m_frameTime = 0;
    QElapsedTimer m_steady;
    double m_nextFrameMs = 0; // on m_steady
};
