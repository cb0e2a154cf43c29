/*
 * Implements Avahi's AvahiPoll table on Qt: watchNew and timeoutNew create AvahiWatch and
 * AvahiTimeout QObjects under m_root, the update functions reset their notifiers or timer, and the
 * free functions mark them freed, quiet them and schedule deleteLater. Because Avahi may free an
 * object from inside its own callback, each object checks its freed flag before calling back and
 * is destroyed only once control is back in the event loop. Everything belongs to the thread that
 * owns m_root, which the destructor asserts.
 */
#include "Pexora/probes/PXAvahiPoll.h"

#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <sys/time.h>

// Avahi declares these types opaque and leaves their definition to the loop implementation.
// Each is a QObject so that a watch freed from inside its own callback is deleted only once the
// notifier that delivered the callback has returned.
struct AvahiWatch : QObject {
    AvahiWatch(QObject *parent, int fd, AvahiWatchCallback callback, void *userdata)
        : QObject(parent)
        , fd(fd)
        , callback(callback)
        , userdata(userdata)
    {
        // One notifier per direction on the same descriptor; setEvents enables each as Avahi asks,
        // so the write notifier stays idle until Avahi wants output.
        read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
        QObject::connect(read, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_IN); });
        QObject::connect(write, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_OUT); });
    }

    void setEvents(AvahiWatchEvent wanted)
    {
        // Once freed, both notifiers stay off whatever Avahi asks.
        read->setEnabled(!freed && (wanted & AVAHI_WATCH_IN));
        write->setEnabled(!freed && (wanted & AVAHI_WATCH_OUT));
    }

    void dispatch(AvahiWatchEvent event)
    {
        if (freed)
            return;
        // watchGetEvents reports this while the callback runs; outside a dispatch it is 0.
        lastEvent = event;
        callback(this, fd, event, userdata);
        // The callback may have freed this watch; it is then deleted later, so this is safe.
        if (!freed)
            lastEvent = AvahiWatchEvent(0);
    }

    const int fd;
    const AvahiWatchCallback callback;
    void *const userdata;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    AvahiWatchEvent lastEvent = AvahiWatchEvent(0);
    bool freed = false;
};

struct AvahiTimeout : QObject {
    AvahiTimeout(QObject *parent, AvahiTimeoutCallback callback, void *userdata)
        : QObject(parent)
        , callback(callback)
        , userdata(userdata)
    {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            if (!freed)
                this->callback(this, this->userdata);
        });
    }

    // Avahi gives absolute wall-clock times; a null time disarms the timeout.
    void arm(const struct timeval *tv)
    {
        timer->stop();
        if (!tv || freed)
            return;
        timeval now{};
        gettimeofday(&now, nullptr);
        // A negative microsecond difference still sums right: 1 s and -200000 µs give 800000 µs.
        const qint64 micros = (qint64(tv->tv_sec) - qint64(now.tv_sec)) * 1000000 + (qint64(tv->tv_usec) - now.tv_usec);
        // Rounding up keeps the timer from firing before Avahi's deadline: 2000500 µs becomes 2001
        // ms, and a past deadline becomes 0, firing on the next pass of the loop.
        const qint64 millis = micros <= 0 ? 0 : (micros + 999) / 1000;
        // Clamped to the largest int, which QTimer takes in milliseconds.
        timer->start(int(std::min<qint64>(millis, std::numeric_limits<int>::max())));
    }

    const AvahiTimeoutCallback callback;
    void *const userdata;
    QTimer *timer = nullptr;
    bool freed = false;
};

PXAvahiPoll::PXAvahiPoll()
    : m_root(std::make_unique<QObject>())
{
    // Avahi passes m_api back to watchNew and timeoutNew, and userdata leads them to this adapter
    // and its m_root.
    m_api.userdata = this;
    m_api.watch_new = &PXAvahiPoll::watchNew;
    m_api.watch_update = &PXAvahiPoll::watchUpdate;
    m_api.watch_get_events = &PXAvahiPoll::watchGetEvents;
    m_api.watch_free = &PXAvahiPoll::watchFree;
    m_api.timeout_new = &PXAvahiPoll::timeoutNew;
    m_api.timeout_update = &PXAvahiPoll::timeoutUpdate;
    m_api.timeout_free = &PXAvahiPoll::timeoutFree;
}

PXAvahiPoll::~PXAvahiPoll()
{
    // m_root and the notifiers and timers under it must be destroyed on their own thread.
    Q_ASSERT(QThread::currentThread() == m_root->thread());
}

AvahiWatch *PXAvahiPoll::watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                                  void *userdata)
{
    auto *self = static_cast<PXAvahiPoll *>(api->userdata);
    auto *watch = new AvahiWatch(self->m_root.get(), fd, callback, userdata);
    watch->setEvents(events);
    return watch;
}

void PXAvahiPoll::watchUpdate(AvahiWatch *watch, AvahiWatchEvent events)
{
    watch->setEvents(events);
}

AvahiWatchEvent PXAvahiPoll::watchGetEvents(AvahiWatch *watch)
{
    return watch->lastEvent;
}

void PXAvahiPoll::watchFree(AvahiWatch *watch)
{
    // Setting freed before disabling makes setEvents switch both notifiers off, and makes any
    // later dispatch return at once.
    watch->freed = true;
    watch->setEvents(AvahiWatchEvent(0));
    watch->deleteLater();
}

AvahiTimeout *PXAvahiPoll::timeoutNew(const AvahiPoll *api, const struct timeval *tv, AvahiTimeoutCallback callback,
                                      void *userdata)
{
    auto *self = static_cast<PXAvahiPoll *>(api->userdata);
    auto *timeout = new AvahiTimeout(self->m_root.get(), callback, userdata);
    timeout->arm(tv);
    return timeout;
}

void PXAvahiPoll::timeoutUpdate(AvahiTimeout *timeout, const struct timeval *tv)
{
    timeout->arm(tv);
}

void PXAvahiPoll::timeoutFree(AvahiTimeout *timeout)
{
    timeout->freed = true;
    // The timer is stopped so that it cannot fire again before deleteLater runs.
    timeout->timer->stop();
    timeout->deleteLater();
}
