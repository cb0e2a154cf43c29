#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

// A TCP connection that can only ever reach the local network. A literal host must pass
// PXLocalNetwork::isLocalHost; a name must pass it too and is then resolved first, and only the
// resolved addresses that pass PXLocalNetwork::isLocalAddress are tried, one after the other.
// So a refused target costs no packet to it. Lives on the thread that created it.
class PXLocalConnection : public QObject
{
    Q_OBJECT
public:
    explicit PXLocalConnection(QObject *parent = nullptr);
    ~PXLocalConnection() override;

    // The socket; valid for the life of this object, so a caller may parent its timeout to it.
    QTcpSocket *socket() const { return m_socket; }

    // Starts at once and reports exactly one of connected() or failed(), asynchronously.
    void connectToHost(const QString &host, quint16 port);
    // Stops resolving or connecting and drops the socket's connection; reports nothing further.
    void cancel();

    // The host text without the brackets of a bracketed IPv6 literal.
    static QString bareHost(const QString &host);

Q_SIGNALS:
    void connected();
    void failed();

private:
    void onLookedUp(const QList<QHostAddress> &addresses);
    void tryNext();
    void onSocketConnected();
    void onSocketError();
    void fail();

    QTcpSocket *m_socket;
    QList<QHostAddress> m_candidates;
    quint16 m_port = 0;
    int m_lookupId = -1;
    quint64 m_attempt = 0;     // tags queued steps so a later attempt ignores an earlier one's
    bool m_connecting = false; // between connectToHost() and the one report
};
