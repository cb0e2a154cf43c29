/*
 * A one-slot mailbox shared by a reader QObject and a producer through a Channel guarded by one
 * mutex. yield overwrites the slot and queues notify on the reader's thread only when no
 * notification is outstanding. take empties the slot and clears that flag, so the next yield
 * queues again. Destroying the stream clears reader and slot under the lock, so later yields are
 * dropped and isTerminated turns true, then runs onTermination.
 */
#include "Pexora/engine/PXPresentationStream.h"

#include <QMetaObject>
#include <QMutex>

struct PXPresentationStream::Channel {
    QMutex lock;
    std::optional<PXScannerPresentation> slot;
    PXPresentationStream *reader = nullptr; // cleared, under the lock, before the reader dies
    bool notifyPending = false;
    std::function<void()> onTermination;
};

PXPresentationStream::PXPresentationStream(std::shared_ptr<Channel> channel)
    : m_channel(std::move(channel))
{
}

PXPresentationStream::~PXPresentationStream()
{
    std::function<void()> onTermination;
    {
        QMutexLocker lock(&m_channel->lock);
        m_channel->reader = nullptr;
        m_channel->slot.reset();
        // Exchanged so the callback runs at most once, and called after the lock is released so it
        // may use the producer without blocking on the channel.
        onTermination = std::exchange(m_channel->onTermination, {});
    }
    if (onTermination)
        onTermination();
}

std::pair<std::unique_ptr<PXPresentationStream>, std::shared_ptr<PXPresentationProducer>>
PXPresentationStream::make(std::function<void()> onTermination)
{
    auto channel = std::make_shared<Channel>();
    channel->onTermination = std::move(onTermination);
    std::unique_ptr<PXPresentationStream> stream(new PXPresentationStream(channel));
    // The reader is set before the producer exists, so no yield can see it unset.
    channel->reader = stream.get();
    std::shared_ptr<PXPresentationProducer> producer(new PXPresentationProducer(channel));
    return {std::move(stream), std::move(producer)};
}

std::optional<PXScannerPresentation> PXPresentationStream::take()
{
    QMutexLocker lock(&m_channel->lock);
    // Clearing the flag lets the next yield queue a fresh notification.
    m_channel->notifyPending = false;
    return std::exchange(m_channel->slot, std::nullopt);
}

void PXPresentationStream::notify()
{
    {
        QMutexLocker lock(&m_channel->lock);
        // A take between the yield and this event empties the slot, and then no signal is emitted.
        if (!m_channel->slot)
            return;
    }
    Q_EMIT available();
}

PXPresentationProducer::PXPresentationProducer(std::shared_ptr<PXPresentationStream::Channel> channel)
    : m_channel(std::move(channel))
{
}

void PXPresentationProducer::yield(const PXScannerPresentation &presentation)
{
    QMutexLocker lock(&m_channel->lock);
    PXPresentationStream *reader = m_channel->reader;
    if (!reader)
        return;
    m_channel->slot = presentation;
    // An already queued notification will deliver the newest slot, so no second event is posted.
    if (m_channel->notifyPending)
        return;
    m_channel->notifyPending = true;
    // Posted while the lock keeps the reader alive; a reader destroyed later drops the event.
    QMetaObject::invokeMethod(reader, &PXPresentationStream::notify, Qt::QueuedConnection);
}

bool PXPresentationProducer::isTerminated() const
{
    QMutexLocker lock(&m_channel->lock);
    return m_channel->reader == nullptr;
}
