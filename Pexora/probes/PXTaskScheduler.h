#pragma once

#include <QList>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

// Runs completion-style jobs, at most `concurrent` at once. A job receives a completion function
// that it must call exactly once, from any thread, when its work is done. Create it with create():
// the completion handed to a running job holds the scheduler, so it outlives its owner until its
// running jobs have completed.
class PXTaskScheduler : public std::enable_shared_from_this<PXTaskScheduler>
{
public:
    enum class Order { firstToLast, lastToFirst };
    enum class Priority { low, normal, high };

    using Completion = std::function<void()>;
    using Task = std::function<void(Completion)>;

    struct TaskContainer {
        QUuid id;
        qint64 created = 0; // monotonic milliseconds, for diagnostics
        QString name;
        Task task;
    };

    static std::shared_ptr<PXTaskScheduler> create(const QString &identifier, int concurrent,
                                                   Order order = Order::firstToLast);
    ~PXTaskScheduler();

    PXTaskScheduler(const PXTaskScheduler &) = delete;
    PXTaskScheduler &operator=(const PXTaskScheduler &) = delete;

    void add(Priority priority, const QString &name, Task task);
    void startNext();
    void purge();

    // Runs once on the main thread when the scheduler runs dry; cleared after it runs.
    void setFinalizer(std::function<void()> finalizer);

    QString description() const;
    QString identifier() const { return m_identifier; }
    int running() const { return m_running.load(); }
    qint64 total() const { return m_total.load(); }
    int pendingCount() const;

private:
    PXTaskScheduler(const QString &identifier, int concurrent, Order order);

    void runNext();
    void finish(const QUuid &id);

    const QString m_identifier;
    const int m_concurrent;
    const Order m_order;

    mutable QMutex m_manage; // guards the lists and the finalizer
    QList<TaskContainer> m_tasksPending;
    QHash<QUuid, TaskContainer> m_tasksRunning;
    std::function<void()> m_finalizer;

    std::atomic<int> m_running{0};
    std::atomic<qint64> m_total{0};
};
