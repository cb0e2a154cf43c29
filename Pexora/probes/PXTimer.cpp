/*
 * Implements PXTimer as a thin owner of a Control object that lives on one process-wide control
 * thread, where its QTimer is created, restarted and deleted. The owner's calls post restart(),
 * stopNow() or deletion to that thread as queued calls, while the interval and the handler are
 * shared under Control's mutex. On each timeout expire() copies the handler under the lock and
 * queues it to callbackOn, so the handler runs on that object's thread.
 */
#include "Pexora/probes/PXTimer.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// One serial control thread serves every timer of the process.
QThread *controlThread()
{
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("PXTimer2.controlOn"));
        t->start();
        return t;
    }();
    return thread;
}

template<typename F>
void onControl(QObject *control, F &&f)
{
    QMetaObject::invokeMethod(control, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace

class PXTimer::Control : public QObject
{
public:
    QMutex mutex; // guards interval and handler, written by the owner's thread
    double interval = 0;
    bool repeats = true;
    std::function<void()> handler;
    QPointer<QObject> callbackOn;
    QTimer *timer = nullptr;

    void restart()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        // Any earlier timer is torn down first, so repeated restarts leave exactly one armed.
        cancel();
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        double seconds;
        {
            QMutexLocker lock(&mutex);
            seconds = interval;
        }
        // Seconds become whole milliseconds, truncated and floored at zero: 1.5 gives 1500, and a
        // negative interval gives 0.
        timer->setInterval(std::max(0, int(seconds * 1000.0)));
        timer->setSingleShot(!repeats);
        connect(timer, &QTimer::timeout, this, &Control::expire);
        timer->start();
    }

    void expire()
    {
        std::function<void()> h;
        {
            QMutexLocker lock(&mutex);
            h = handler;
        }
        // callbackOn is a QPointer, so a destroyed context object stops deliveries. A handler
        // cleared by stopNow or by the destructor shows up as empty here.
        if (h && callbackOn)
            QMetaObject::invokeMethod(callbackOn.data(), h, Qt::QueuedConnection);
    }

    void stopNow()
    {
        {
            QMutexLocker lock(&mutex);
            handler = nullptr;
        }
        cancel();
    }

    void cancel()
    {
        if (timer) {
            timer->stop();
            timer->disconnect(this);
            delete timer;
            timer = nullptr;
        }
    }
};

PXTimer::PXTimer(const QString &identifier, double timeInterval, bool repeats, QObject *callbackOn,
                 std::function<void()> eventHandler)
    : m_identifier(identifier)
    , m_repeats(repeats)
    , m_control(new Control)
{
    m_control->setObjectName(QStringLiteral("PXTimer2.controlOn--") + identifier);
    m_control->interval = timeInterval;
    m_control->repeats = repeats;
    m_control->handler = std::move(eventHandler);
    m_control->callbackOn = callbackOn;
    m_control->moveToThread(controlThread());
    Control *control = m_control;
    onControl(control, [control] { control->restart(); });
}

PXTimer::~PXTimer()
{
    Control *control = m_control;
    // Clear the handler here, on the releasing thread, so that no expiry can deliver after this.
    {
        QMutexLocker lock(&control->mutex);
        control->handler = nullptr;
    }
    // On the control thread itself the Control can be cancelled and deleted at once. From any
    // other thread its deletion is queued to the thread it lives on.
    if (QThread::currentThread() == control->thread()) {
        control->cancel();
        delete control;
    } else {
        onControl(control, [control] {
            control->cancel();
            delete control;
        });
    }
}

void PXTimer::setTimeInterval(double seconds)
{
    {
        QMutexLocker lock(&m_control->mutex);
        m_control->interval = seconds;
    }
    Control *control = m_control;
    onControl(control, [control] { control->restart(); });
}

void PXTimer::stop()
{
    Control *control = m_control;
    onControl(control, [control] { control->stopNow(); });
}

double PXTimer::timeInterval() const
{
    QMutexLocker lock(&m_control->mutex);
    return m_control->interval;
}
