/*
 * Serves scripted HTTP replies on a loopback port for tests. The constructor listens on a port the
 * system picks and routes each connection's readyRead to read(), which gathers bytes per socket
 * until the headers and Content-Length body have arrived, then records the request. Unless answers
 * is false, one reply built from status and body follows after delayMs, and the connection closes.
 * Tests set the public fields before a client connects; url() gives the address with the chosen
 * port.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A tiny HTTP server on loopback that answers every request with one scripted response, after
// an optional delay, or never. It records the requests it saw.
class PXFeedServer : public QObject
{
public:
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    bool answers = true;
    QList<QByteArray> requests;

    PXFeedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl url(const QString &path = QStringLiteral("/feed.json")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The body must be complete too: with headers ending at 100 and Content-Length 20, the
        // request counts only once the buffer holds 124 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        requests.append(buffer);
        buffer.clear();
        if (!answers)
            return;
        // The socket is the timer's context, so a socket destroyed during the delay gets no write.
        QTimer::singleShot(delayMs, socket, [this, socket] {
            const QByteArray reason = status == 200 ? "OK" : "Error";
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: "
                          "application/json\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
