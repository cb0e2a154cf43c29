#pragma once

#include "Pexora/engine/PXScannerPresentation.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class PXPresentationProducer;

// The receiving end of a snapshot subscription: a mailbox of one that keeps the newest snapshot.
// A snapshot yielded while an older one is unread replaces it, so a slow reader loses the
// intermediate ones and never falls behind. Lives on the thread that reads it; `available` is
// emitted there, once per filled mailbox. Destroying it ends the subscription.
class PXPresentationStream : public QObject
{
    Q_OBJECT
public:
    ~PXPresentationStream() override;

    // Makes a connected pair. `onTermination` runs once, on the reader's thread, when the stream
    // is destroyed.
    static std::pair<std::unique_ptr<PXPresentationStream>, std::shared_ptr<PXPresentationProducer>>
    make(std::function<void()> onTermination = {});

    // The newest unread snapshot; nothing when none arrived since the last take.
    std::optional<PXScannerPresentation> take();

Q_SIGNALS:
    void available();

private:
    struct Channel;
    explicit PXPresentationStream(std::shared_ptr<Channel> channel);
    void notify();

    std::shared_ptr<Channel> m_channel;

    friend class PXPresentationProducer;
};

// The producing end, held by the scanner. Yielding never waits for the reader.
class PXPresentationProducer
{
public:
    void yield(const PXScannerPresentation &presentation);
    // The reader has gone: yields are lost.
    bool isTerminated() const;

private:
    friend class PXPresentationStream;
    explicit PXPresentationProducer(std::shared_ptr<PXPresentationStream::Channel> channel);
    std::shared_ptr<PXPresentationStream::Channel> m_channel;
};
