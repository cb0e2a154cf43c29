#pragma once

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

// A weak way into an actor: follow-ups that run apart from an actor (timers, probe completions,
// stream terminations) hold the gate, not the actor, and post their calls through it onto the
// actor's thread. Once the actor closes the gate (in its destructor), posts are refused, so a
// follow-up finds the actor gone and ends quietly. Safe from any thread.
class PXActorGate
{
public:
    explicit PXActorGate(QObject *actor)
        : m_actor(actor)
    {
    }

    // Queues `call` on the actor's thread; false, and nothing queued, when the actor is gone.
    bool post(std::function<void()> call)
    {
        QMutexLocker lock(&m_lock);
        if (!m_actor)
            return false;
        // Posted under the lock, so the actor cannot be mid-destruction; an event posted to an
        // actor that is destroyed later is discarded with it.
        QMetaObject::invokeMethod(m_actor, std::move(call), Qt::QueuedConnection);
        return true;
    }

    // Posts `call` and then the actor's deleteLater(): for one-shot watchers made by watching().
    bool postFinal(std::function<void()> call)
    {
        QMutexLocker lock(&m_lock);
        if (!m_actor)
            return false;
        // The actor is deleted only once the call has run: a deletion posted beside the call could
        // be handled first (by a caller that flushes deferred deletions, as QTest::qWaitFor does),
        // and the call would be discarded with the actor.
        QObject *actor = m_actor;
        QMetaObject::invokeMethod(
            actor,
            [call = std::move(call), actor] {
                call();
                actor->deleteLater();
            },
            Qt::QueuedConnection);
        return true;
    }

    // A gate into the thread of `context` that closes when `context` is destroyed: replies to a
    // caller go through it, so a caller that went away receives nothing. Call it on the thread
    // of `context`.
    static std::shared_ptr<PXActorGate> watching(QObject *context);

    void close()
    {
        QMutexLocker lock(&m_lock);
        m_actor = nullptr;
    }

private:
    QMutex m_lock;
    QObject *m_actor;
};

using PXActorGatePtr = std::shared_ptr<PXActorGate>;

inline PXActorGatePtr PXActorGate::watching(QObject *context)
{
    // A child of `context` on its thread whose destruction closes the gate.
    class Watcher : public QObject
    {
    public:
        Watcher(QObject *parent)
            : QObject(parent)
            , gate(std::make_shared<PXActorGate>(this))
        {
        }
        ~Watcher() override { gate->close(); }
        PXActorGatePtr gate;
    };
    if (!context)
        return std::make_shared<PXActorGate>(nullptr);
    return (new Watcher(context))->gate;
}
