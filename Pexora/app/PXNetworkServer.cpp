/*
 * A WebSocket listener on every local address whose only job is to be seen listening. start()
 * takes the port from the endpoint and listens. It reports a failure to the weakly held delegate
 * before returning, or readiness on a later event-loop turn. Each incoming connection is closed
 * without being read. Each of start and stop acts at most once, and the bound port is kept under a
 * mutex for readers on other threads.
 */
#include "Pexora/app/PXNetworkServer.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/probes/PXTaskScheduler.h"

#include <QHostAddress>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {

// How long a dropped connection may take to close before it is cut.
constexpr int closeGraceMs = 2000;

} // namespace

QString PXNetworkServer::Endpoint::description() const
{
    // For example, fromPort(8080) gives "8080" and wild() gives "wild".
    switch (kind) {
    case Case::addr:
        return host + QLatin1Char(':') + QString::number(port);
    case Case::port:
        return QString::number(port);
    case Case::wild:
        return QStringLiteral("wild");
    }
    return {};
}

PXNetworkServer::PXNetworkServer(const Endpoint &endpoint, int concurrent, QObject *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_endpoint(endpoint)
    , m_scheduler(PXTaskScheduler::create(QStringLiteral("PXNetworkServer.scheduler"), concurrent,
                                          PXTaskScheduler::Order::firstToLast))
{
    // The delegate must declare the interface with Q_INTERFACES; otherwise delegate() casts it to
    // null and no notice is ever given.
    Q_ASSERT(!delegate || qobject_cast<PXNetworkServerDelegate *>(delegate));
}

PXNetworkServer::~PXNetworkServer()
{
    stop();
}

std::optional<quint16> PXNetworkServer::makePort() const
{
    switch (m_endpoint.kind) {
    case Endpoint::Case::addr:
    case Endpoint::Case::port:
        // For example, a port of 70000 gives no port, and start() reports failedToMakePort.
        if (m_endpoint.port < 0 || m_endpoint.port > 65535)
            return std::nullopt;
        return quint16(m_endpoint.port);
    case Endpoint::Case::wild:
        // Port 0 lets the system choose a free port, which listenPort() reports once bound.
        return quint16(0);
    }
    return std::nullopt;
}

std::optional<int> PXNetworkServer::listenPort() const
{
    // The lock pairs with setListenPort; listenPort may be read from any thread.
    std::lock_guard lock(m_portLock);
    return m_listenPort;
}

void PXNetworkServer::setListenPort(std::optional<int> port)
{
    std::lock_guard lock(m_portLock);
    m_listenPort = port;
}

bool PXNetworkServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

PXNetworkServerDelegate *PXNetworkServer::delegate() const
{
    // Null once the delegate object is destroyed, because the QPointer clears itself.
    return qobject_cast<PXNetworkServerDelegate *>(m_delegate.data());
}

void PXNetworkServer::start()
{
    // m_isStarted is never cleared, so start() after a failure or after stop() does nothing.
    if (m_isStarted)
        return;
    m_isStarted = true;
    m_isStopped = false;

    const std::optional<quint16> port = makePort();
    if (!port) {
        qCDebug(lcApp) << "preflight server: no port for endpoint" << m_endpoint.description();
        // A port failure is reported synchronously, inside start().
        if (PXNetworkServerDelegate *d = delegate())
            d->networkServerDidFail(TollbrookError(TollbrookError::Code::failedToMakePort));
        return;
    }

    // The listener is this object's child, so it goes with the server.
    auto *listener = new QWebSocketServer(QStringLiteral("Pexora"), QWebSocketServer::NonSecureMode, this);
    // Every handshake is asked about: it is accepted only while somebody wants this server.
    connect(listener, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) { authenticator->setAllowed(delegate() != nullptr); });
    connect(listener, &QWebSocketServer::newConnection, this, &PXNetworkServer::dropPendingConnections);

    // The listener always takes QHostAddress::Any; an addr endpoint's host only appears in the
    // description.
    if (!listener->listen(QHostAddress::Any, *port)) {
        const QString reason = listener->errorString();
        // The listener is deleted here because it was never stored: m_listener stays null and
        // isListening() stays false.
        delete listener;
        qCDebug(lcApp) << "preflight server: cannot listen on" << m_endpoint.description() << reason;
        if (PXNetworkServerDelegate *d = delegate())
            d->networkServerDidFail(TollbrookError::failed(reason));
        return;
    }
    m_listener = listener;
    const quint16 bound = listener->serverPort();
    // A bound port of 0 is reported as no port, and the delegate then has nothing to advertise.
    setListenPort(bound != 0 ? std::optional<int>(bound) : std::nullopt);
    qCDebug(lcApp) << "preflight server listening on port" << bound;

    // The owner hears of readiness after start() has returned, as from a listener that came up
    // on its own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A stop() between start() and this turn suppresses the ready notice.
            if (m_isStopped)
                return;
            if (PXNetworkServerDelegate *d = delegate())
                d->networkServerDidBecomeReady(this);
        },
        Qt::QueuedConnection);
}

void PXNetworkServer::stop()
{
    // stop() before start(), or a second stop(), does nothing.
    if (!m_isStarted || m_isStopped)
        return;
    m_isStopped = true;
    if (m_listener) {
        m_listener->close();
        // The listener is closed now but deleted on a later event-loop turn, and the pointer is
        // cleared at once.
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    setListenPort(std::nullopt);
}

void PXNetworkServer::dropPendingConnections()
{
    if (!m_listener)
        return;
    // Connections are neither read nor kept: the listener exists only to be seen. Each is closed
    // at once; aborting would drop the handshake's answer still being written.
    while (m_listener->hasPendingConnections()) {
        QWebSocket *socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        // Each socket is parented to the server, so any still open go when the server is
        // destroyed.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // With the socket as the timer's context, deleting the socket on disconnect cancels the
        // timer. Otherwise the socket is aborted after 2000 ms.
        QTimer::singleShot(closeGraceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}
