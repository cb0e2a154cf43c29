#include "Pexora/probes/PXPortScanner.h"

#include "Pexora/probes/PXLocalConnection.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// One probe: a connection and a time limit parented to its socket, racing; the first outcome wins.
class PortProbe : public QObject
{
public:
    PortProbe(const QString &host, quint16 port, QObject *context, PXPortScanner::Completion completion)
        : m_host(host)
        , m_port(port)
        , m_connection(new PXLocalConnection(this))
        , m_timer(new QTimer(m_connection->socket()))
        , m_context(context)
        , m_hasContext(context != nullptr)
        , m_completion(std::move(completion))
    {
        m_timer->setSingleShot(true);
        // The limit is a promise to the caller: a coarse timer could fire a little early.
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { finish(false); });
        connect(m_connection, &PXLocalConnection::connected, this, [this] { finish(true); });
        connect(m_connection, &PXLocalConnection::failed, this, [this] { finish(false); });
        if (context)
            connect(context, &QObject::destroyed, this, [this] {
                m_completion = nullptr;
                finish(false);
            });
    }

    void start(std::chrono::milliseconds timeout)
    {
        if (timeout.count() <= 0) {
            finish(false);
            return;
        }
        m_timer->start(timeout);
        m_connection->connectToHost(m_host, m_port);
    }

    void finish(bool open)
    {
        if (m_done)
            return;
        m_done = true;
        m_timer->stop();
        m_connection->cancel();
        deleteLater();
        const PXPortScanner::Completion completion = std::exchange(m_completion, nullptr);
        if (completion && (!m_hasContext || m_context))
            completion(open);
    }

private:
    const QString m_host;
    const quint16 m_port;
    PXLocalConnection *m_connection;
    QTimer *m_timer;
    QPointer<QObject> m_context;
    const bool m_hasContext;
    PXPortScanner::Completion m_completion;
    bool m_done = false;
};

} // namespace

void PXPortScanner::Handle::cancel() const
{
    if (QObject *probe = m_probe.data())
        static_cast<PortProbe *>(probe)->finish(false);
}

PXPortScanner::Handle PXPortScanner::probePort(const QString &host, quint16 port, std::chrono::milliseconds timeout,
                                               QObject *context, Completion completion)
{
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    auto *probe = new PortProbe(host, port, context, std::move(completion));
    // Started from the event loop, so the completion never runs inside this call.
    QMetaObject::invokeMethod(
        probe, [probe, timeout] { probe->start(timeout); }, Qt::QueuedConnection);
    return Handle(probe);
}
