/*
 * Runs queued completion-style jobs, with a limit on how many run at once. add() queues a job
 * under the mutex and calls startNext(), which claims a slot by raising m_running atomically and
 * posts runNext() to the shared pool. runNext() takes one pending job, records it as running and
 * hands it a once-only completion; that completion calls finish(), which frees the slot, drops the
 * record and calls startNext() again. The posted closures hold a shared_ptr to the scheduler, and
 * shared_from_this() needs one, so create() is the only way to build it.
 */
#include "Pexora/probes/PXTaskScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

namespace {

// All schedulers share one pool for their job starts; each bounds its own concurrency. A pool per
// scheduler would have to be joined from its own threads when the last job releases it.
QThreadPool *taskPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("PXTaskScheduler.taskQueue"));
        p->setMaxThreadCount(64);
        return p;
    }();
    return pool;
}

// Milliseconds since the first call in the process, from a clock that only moves forward; each job
// is stamped with it when it is queued.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

std::shared_ptr<PXTaskScheduler> PXTaskScheduler::create(const QString &identifier, int concurrent, Order order)
{
    return std::shared_ptr<PXTaskScheduler>(new PXTaskScheduler(identifier, concurrent, order));
}

PXTaskScheduler::PXTaskScheduler(const QString &identifier, int concurrent, Order order)
    : m_identifier(identifier)
    , m_concurrent(concurrent)
    , m_order(order)
{
}

PXTaskScheduler::~PXTaskScheduler() = default;

void PXTaskScheduler::add(Priority priority, const QString &name, Task task)
{
    {
        QMutexLocker lock(&m_manage);
        ++m_total;
        TaskContainer container{QUuid::createUuid(), monotonicMs(), name, std::move(task)};
        // High jobs go to the front and the rest to the back. With Order::lastToFirst, runNext
        // takes from the back, so there a high job runs after every other waiting job.
        if (priority == Priority::high)
            m_tasksPending.prepend(std::move(container));
        else
            m_tasksPending.append(std::move(container));
    }
    startNext();
}

void PXTaskScheduler::startNext()
{
    // Admit a worker only while a slot is free; the increment claims it.
    int current = m_running.load();
    do {
        if (current >= m_concurrent)
            return;
    } while (!m_running.compare_exchange_weak(current, current + 1));

    std::shared_ptr<PXTaskScheduler> self = shared_from_this();
    taskPool()->start([self] { self->runNext(); });
}

void PXTaskScheduler::runNext()
{
    std::optional<TaskContainer> next;
    {
        QMutexLocker lock(&m_manage);
        if (!m_tasksPending.isEmpty()) {
            next = m_order == Order::firstToLast ? m_tasksPending.takeFirst() : m_tasksPending.takeLast();
            m_tasksRunning.insert(next->id, *next);
        } else if (m_running.load() == 1 && m_tasksRunning.isEmpty() && m_finalizer) {
            std::function<void()> finalizer = std::exchange(m_finalizer, {});
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(finalizer), Qt::QueuedConnection);
        }
    }
    if (!next) {
        // There is no pending job, so the slot claimed in startNext is given back.
        --m_running;
        return;
    }
    const QUuid id = next->id;
    std::shared_ptr<PXTaskScheduler> self = shared_from_this();
    // A job must complete exactly once; a second call must not release a slot it does not hold.
    auto done = std::make_shared<std::atomic<bool>>(false);
    next->task([self, id, done] {
        if (!done->exchange(true))
            self->finish(id);
    });
}

void PXTaskScheduler::finish(const QUuid &id)
{
    --m_running;
    {
        QMutexLocker lock(&m_manage);
        m_tasksRunning.remove(id);
    }
    startNext();
}

void PXTaskScheduler::purge()
{
    QMutexLocker lock(&m_manage);
    m_tasksPending.clear();
}

void PXTaskScheduler::setFinalizer(std::function<void()> finalizer)
{
    QMutexLocker lock(&m_manage);
    m_finalizer = std::move(finalizer);
}

int PXTaskScheduler::pendingCount() const
{
    QMutexLocker lock(&m_manage);
    return int(m_tasksPending.size());
}

QString PXTaskScheduler::description() const
{
    return QStringLiteral("PXTaskScheduler<") + m_identifier + QStringLiteral(">: ")
        + QString::number(m_running.load()) + QLatin1Char('/') + QString::number(m_total.load());
}
