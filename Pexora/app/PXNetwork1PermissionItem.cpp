/*
 * Learns the local-network permission by publishing a DNS-SD service and turning its outcome into
 * a status; a timeout answers notDetermined when the outcome is slow. When publishing is
 * unavailable, a preflight listener starts and a WebSocket tries to reach it at each local address
 * in turn: the first connection answers authorized, while running out of addresses, a failed
 * listener or the fallback timer answer denied. Request, publication and preflight counters let
 * every queued call and timer check that it still belongs to the current attempt; stopping bumps a
 * counter so late callbacks are dropped.
 */
#include "Pexora/app/PXNetwork1PermissionItem.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/probes/PXLocalNetwork.h"

#include <QTimer>
#include <QUrl>
#include <QWebSocket>

const QString PXNetwork1PermissionItem::noResponderNote = QStringLiteral(
    "Device names from DNS-SD need the Avahi daemon (package avahi-daemon); the scan runs without them.");

namespace {

QList<QHostAddress> scanInterfaceAddresses()
{
    QList<QHostAddress> addresses;
    for (const PXLocalNetwork::IPv4Interface &i : PXLocalNetwork::ipv4Interfaces())
        addresses.append(QHostAddress(i.address));
    return addresses;
}

} // namespace

// An empty factory falls back to the system publication, so m_factory is never empty.
PXNetwork1PermissionItem::PXNetwork1PermissionItem(PXPermissionPublication::Factory factory, int timeoutMs,
                                                   QObject *parent)
    : PXPermissionItem(Kind::network1, parent)
    , m_factory(factory ? std::move(factory) : PXPermissionPublication::Factory(&PXPermissionPublication::makeSystem))
    , m_timeoutMs(timeoutMs)
    , m_localAddresses(&scanInterfaceAddresses)
{
}

PXNetwork1PermissionItem::~PXNetwork1PermissionItem()
{
    stopPreflight();
    stopPublication();
}

void PXNetwork1PermissionItem::setLocalAddresses(AddressSource source)
{
    m_localAddresses = source ? std::move(source) : AddressSource(&scanInterfaceAddresses);
}

PXPermissionPublication::Service PXNetwork1PermissionItem::service()
{
    return {domain, serviceType, serviceName, servicePort, std::nullopt};
}

void PXNetwork1PermissionItem::request(Completion completion)
{
    // A request made while one runs waits for the same answer instead of starting a second
    // publication of the same name.
    if (!addCompletion(std::move(completion)))
        return;

    // The timeout below carries this number, so a timer left from an earlier request finds a
    // different m_request and does nothing.
    const quint64 request = ++m_request;
    m_answered = false;

    // A publication or listener left running by an earlier timeout ends before the new one starts.
    stopPreflight();
    stopPublication();
    // The factory may return null; a failed outcome is then posted instead, which answers denied.
    m_manager = m_factory(service());
    const quint64 publication = ++m_publication;
    if (m_manager) {
        // Queued: an outcome takes effect after the publication's own call has returned, and
        // never inside request().
        connect(m_manager.get(), &PXPermissionPublication::outcome, this,
                [this, publication](PXPermissionPublication::Outcome outcome) {
                    outcomeReceived(publication, outcome);
                },
                Qt::QueuedConnection);
        m_manager->publish();
    } else {
        QMetaObject::invokeMethod(
            this, [this, publication] { outcomeReceived(publication, PXPermissionPublication::Outcome::failed); },
            Qt::QueuedConnection);
    }

    // The timer runs even when an outcome comes first; m_answered then makes it return without
    // effect.
    QTimer::singleShot(m_timeoutMs, this, [this, request] { timeoutReached(request); });
}

void PXNetwork1PermissionItem::outcomeReceived(quint64 publication, PXPermissionPublication::Outcome outcome)
{
    // Outcomes of a publication stopped since then no longer match m_publication and are ignored.
    if (publication != m_publication)
        return;
    qCDebug(lcApp) << "local-network publication:" << outcome << (m_answered ? "(after the answer)" : "");
    switch (outcome) {
    // Published or failed after a timeout still replace the notDetermined status, and
    // finishRequest is called once more.
    case PXPermissionPublication::Outcome::published:
        setNote(QString());
        m_response = Status::authorized;
        setStatus(Status::authorized);
        break;
    case PXPermissionPublication::Outcome::failed:
        setNote(QString());
        m_response = Status::denied;
        setStatus(Status::denied);
        break;
    case PXPermissionPublication::Outcome::stopped:
        // Once the request has its answer, a stop says nothing new.
        if (!m_answered) {
            m_response = Status::notDetermined;
            setStatus(Status::notDetermined);
        }
        break;
    case PXPermissionPublication::Outcome::unavailable:
        // Nothing to publish with: the listener answers instead.
        stopPublication();
        // Returns before m_answered is set: the request stays open until the preflight answers.
        startPreflight();
        return;
    }
    // The answer is known: the service has served its purpose.
    stopPublication();
    m_answered = true;
    finishRequest();
}

void PXNetwork1PermissionItem::startPreflight()
{
    stopPreflight();
    qCInfo(lcApp) << "no DNS-SD responder (Avahi daemon) runs; the preflight listener decides the local-network check";
    setNote(noResponderNote);
    m_server = std::make_unique<PXNetworkServer>(PXNetworkServer::Endpoint::wild(), 1, this);
    // Taken after stopPreflight raised m_preflight, so this fallback timer matches only this
    // listener; it fires after reachTimeoutMs plus one second.
    const quint64 preflight = m_preflight;
    // A listener that is never reached gives its answer all the same.
    QTimer::singleShot(reachTimeoutMs + 1000, this, [this, preflight] { preflightAnswered(preflight, false); });
    m_server->start();
}

void PXNetwork1PermissionItem::networkServerDidFail(const TollbrookError &error)
{
    // Called inside start(): the answer is given on the next turn.
    qCDebug(lcApp) << "preflight listener failed:" << error.description();
    const quint64 preflight = m_preflight;
    QMetaObject::invokeMethod(this, [this, preflight] { preflightAnswered(preflight, false); }, Qt::QueuedConnection);
}

void PXNetwork1PermissionItem::networkServerDidBecomeReady(PXNetworkServer *server)
{
    // Only the listener this item owns counts; a ready report from any other server is ignored.
    if (!server || server != m_server.get())
        return;
    const std::optional<int> port = server->listenPort();
    if (!port) {
        preflightAnswered(m_preflight, false);
        return;
    }
    // Every address is tried against the port the listener actually got.
    reachNext(m_preflight, m_localAddresses(), quint16(*port));
}

void PXNetwork1PermissionItem::reachNext(quint64 preflight, QList<QHostAddress> addresses, quint16 port)
{
    if (preflight != m_preflight)
        return;
    if (addresses.isEmpty()) {
        qCDebug(lcApp) << "preflight listener: not reachable at any local-network address";
        preflightAnswered(preflight, false);
        return;
    }
    // The rest of the list travels by value into the error handler: with [A, B], a failure at A
    // tries B, and a failure at B ends in denied.
    const QHostAddress address = addresses.takeFirst();
    // The socket of an earlier address may be the one reporting: it goes on the next turn.
    if (m_reach)
        m_reach.release()->deleteLater();
    m_reach = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_reach.get();
    connect(socket, &QWebSocket::connected, this, [this, preflight, address] {
        qCDebug(lcApp) << "preflight listener reached at" << address.toString();
        preflightAnswered(preflight, true);
    });
    const auto failed = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
    connect(socket, failed, this, [this, preflight, address, addresses, port, socket] {
        qCDebug(lcApp) << "preflight listener not reached at" << address.toString() << socket->errorString();
        // No further signal of this socket reaches the item once the next address is queued.
        socket->disconnect(this);
        QMetaObject::invokeMethod(this, [this, preflight, addresses, port] { reachNext(preflight, addresses, port); },
                                  Qt::QueuedConnection);
    });
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    socket->open(url);
}

void PXNetwork1PermissionItem::preflightAnswered(quint64 preflight, bool reachable)
{
    if (preflight != m_preflight)
        return;
    qCDebug(lcApp) << "local-network preflight:" << (reachable ? "reachable" : "not reachable")
                   << (m_answered ? "(after the answer)" : "");
    // The socket may be the one reporting: it goes on the next turn.
    if (m_reach)
        m_reach.release()->deleteLater();
    // Raises m_preflight, so the fallback timer and any queued reachNext of this check find a
    // stale number and return.
    stopPreflight();
    const Status status = reachable ? Status::authorized : Status::denied;
    m_response = status;
    setStatus(status);
    m_answered = true;
    finishRequest();
}

void PXNetwork1PermissionItem::stopPreflight()
{
    // Raised even when nothing runs, so every answer already scheduled for the old check is
    // dropped.
    ++m_preflight;
    if (m_reach) {
        // Disconnected before abort, so signals the abort raises never reach the item.
        m_reach->disconnect(this);
        m_reach->abort();
        m_reach.reset();
    }
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
}

void PXNetwork1PermissionItem::timeoutReached(quint64 request)
{
    // Only the latest request's timer counts, and only while that request has no answer.
    if (request != m_request || m_answered)
        return;
    qCDebug(lcApp) << "local-network publication: no answer within" << m_timeoutMs << "ms";
    // The publication goes on: a later outcome still sets the status.
    m_response = Status::notDetermined;
    setStatus(Status::notDetermined);
    m_answered = true;
    finishRequest();
}

void PXNetwork1PermissionItem::stopPublication()
{
    if (!m_manager)
        return;
    ++m_publication;
    // Moved out first, so m_manager is already null while stop() runs and anything calling back
    // into the item sees no publication.
    std::unique_ptr<PXPermissionPublication> publication = std::move(m_manager);
    publication->disconnect(this);
    publication->stop();
}
