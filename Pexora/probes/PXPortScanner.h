#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

// Does a TCP connection to this local host and port become established within a time limit? A
// completed handshake is the whole test: no data is sent. The building block of the detail
// screen's port scans, which keep many probes in flight. Keeps no state between probes: the probes
// in flight on a thread share one poller there, which goes away with the last of them.
class PXPortScanner
{
public:
    PXPortScanner() = delete;

    using Completion = std::function<void(bool open)>;

    // Ends a running probe early. Use on the thread that started it.
    class Handle
    {
    public:
        Handle() = default;
        // Ends the probe at once; its completion runs with false before this returns.
        // Does nothing once the probe has ended.
        void cancel() const;
        bool isRunning() const;

    private:
        friend class PXPortScanner;
        Handle(QObject *poller, quint64 probe)
            : m_poller(poller)
            , m_probe(probe)
        {
        }
        QPointer<QObject> m_poller;
        quint64 m_probe = 0;
    };

    // True when the connection was established before `timeout`; false on refusal, failure, a
    // timeout of zero or when the limit runs out. The probe runs on the calling thread (which must
    // run an event loop); `completion` runs exactly once there, never inside this call. A host that
    // fails the locality test, or a name none of whose addresses is local, is refused before any
    // packet goes to it. When `context` is given and is destroyed first, `completion` never runs.
    static Handle probePort(const QString &host, quint16 port, std::chrono::milliseconds timeout, QObject *context,
                            Completion completion);
};
