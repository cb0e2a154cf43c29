/*
 * Connects a QTcpSocket only to local-network addresses. connectToHost vets the host text, then
 * either takes a literal address or resolves the name through QHostInfo. onLookedUp keeps only
 * local addresses, and tryNext tries them in order, moving on after each socket error until one
 * connects or none is left. m_attempt and m_connecting together make each attempt report once and
 * make steps queued for a cancelled attempt do nothing.
 */
#include "Pexora/probes/PXLocalConnection.h"

#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXProbesLog.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

PXLocalConnection::PXLocalConnection(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // A device on the local network is reached directly, never through a configured proxy; the
    // per-connection system proxy query would also cost more than a whole probe.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &PXLocalConnection::onSocketConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PXLocalConnection::onSocketError);
}

PXLocalConnection::~PXLocalConnection()
{
    // A lookup still running at destruction is aborted so its callback never arrives.
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

QString PXLocalConnection::bareHost(const QString &host)
{
    // "[fe80::1]" becomes "fe80::1"; text without both brackets is returned as it is.
    if (host.size() >= 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

void PXLocalConnection::connectToHost(const QString &host, quint16 port)
{
    cancel();
    m_port = port;
    m_connecting = true;
    const quint64 attempt = m_attempt;
    const QString bare = bareHost(host);
    if (!PXLocalNetwork::isLocalHost(bare)) {
        qCDebug(lcProbes) << "refusing non-local host" << host;
        // Queued so the failure is reported asynchronously, like every other outcome.
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt == m_attempt)
                    fail();
            },
            Qt::QueuedConnection);
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(bare)) {
        QMetaObject::invokeMethod(
            this,
            [this, attempt, literal] {
                if (attempt == m_attempt)
                    onLookedUp({literal});
            },
            Qt::QueuedConnection);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(bare, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        // A failed lookup yields no candidates, which tryNext reports as failure.
        onLookedUp(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    });
}

void PXLocalConnection::onLookedUp(const QList<QHostAddress> &addresses)
{
    if (!m_connecting)
        return;
    // A local-looking name may still resolve elsewhere; only local addresses are ever contacted.
    m_candidates.clear();
    for (const QHostAddress &address : addresses) {
        if (PXLocalNetwork::isLocalAddress(address))
            m_candidates.append(address);
        else
            qCDebug(lcProbes) << "skipping non-local address" << address;
    }
    tryNext();
}

void PXLocalConnection::tryNext()
{
    if (!m_connecting)
        return;
    if (m_candidates.isEmpty()) {
        fail();
        return;
    }
    // Resets the socket left by the previous candidate; takeFirst means each address is tried
    // once.
    m_socket->abort();
    m_socket->connectToHost(m_candidates.takeFirst(), m_port);
}

void PXLocalConnection::onSocketConnected()
{
    if (!m_connecting)
        return;
    // Cleared first so a later socket error for this attempt is ignored.
    m_connecting = false;
    m_candidates.clear();
    Q_EMIT connected();
}

void PXLocalConnection::onSocketError()
{
    if (!m_connecting)
        return;
    // The socket may report inside connectToHost(); restarting it from there is not safe.
    const quint64 attempt = m_attempt;
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
            if (attempt == m_attempt)
                tryNext();
        },
        Qt::QueuedConnection);
}

void PXLocalConnection::fail()
{
    if (!m_connecting)
        return;
    m_connecting = false;
    Q_EMIT failed();
}

void PXLocalConnection::cancel()
{
    ++m_attempt; // whatever is still queued for an earlier attempt is dropped
    m_connecting = false;
    m_candidates.clear();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    // Neither connected() nor failed() follows, even when a lookup or connection was under way.
    m_socket->abort();
}
