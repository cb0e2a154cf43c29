/*
 * Tests PXNetworkServer, the preflight listener, and the TollbrookError texts it reports with. A
 * Delegate counts readiness notices, records the port seen at that moment, and collects failures.
 * The tests expect readiness to be told once, after start() has returned, and a failure to be told
 * before start() returns. After either, a second start() does nothing. A WebSocket handshake is
 * accepted only while the delegate exists, accepted connections are dropped unread and uncounted,
 * stop() closes the port, and stopping or destroying the server before readiness is told means the
 * notice never arrives.
 */
#include "Pexora/app/PXNetworkServer.h"
#include "Pexora/probes/PXTaskScheduler.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

// Needed so the error code can serve as a QTest data column.
Q_DECLARE_METATYPE(TollbrookError::Code)

namespace {

// Implements the server's delegate interface; Q_INTERFACES lets Qt's cast machinery find that
// interface on the QObject.
class Delegate : public QObject, public PXNetworkServerDelegate
{
    Q_OBJECT
    Q_INTERFACES(PXNetworkServerDelegate)
public:
    void networkServerDidBecomeReady(PXNetworkServer *server) override
    {
        ++ready;
        // Records the port as it stands when readiness is told, to compare with listenPort()
        // later.
        readyPort = server->listenPort();
    }
    void networkServerDidFail(const TollbrookError &error) override { failures.append(error); }

    int ready = 0;
    std::optional<int> readyPort;
    QList<TollbrookError> failures;
};

// Binding to port 0 lets the system pick a free port; the probe closes on return, leaving the port
// free. Returns 0 if listening failed.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

// Opens a WebSocket to the server and reports whether the handshake was accepted.
bool handshakeAccepted(quint16 port)
{
    // Sets ended on a disconnect or an error; returns true only if the handshake completed within
    // 5 s.
    QWebSocket client;
    bool connected = false;
    bool ended = false;
    QObject::connect(&client, &QWebSocket::connected, &client, [&connected] { connected = true; });
    QObject::connect(&client, &QWebSocket::disconnected, &client, [&ended] { ended = true; });
    // qOverload picks the error signal out of the overloaded name.
    QObject::connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &client,
                     [&ended] { ended = true; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    (void)QTest::qWaitFor([&] { return connected || ended; }, 5000);
    return connected;
}

} // namespace

// The preflight listener: endpoints, readiness, failures, the handshake rule and its lifetime.
class tst_PXNetworkServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Descriptions: "address:port" for an address endpoint, the port alone for a port endpoint,
    // and "wild" for the wildcard one.
    void endpointDescriptions()
    {
        QCOMPARE(PXNetworkServer::Endpoint::addr(QStringLiteral("10.0.0.2"), 80).description(),
                 QStringLiteral("10.0.0.2:80"));
        QCOMPARE(PXNetworkServer::Endpoint::fromPort(80).description(), QStringLiteral("80"));
        QCOMPARE(PXNetworkServer::Endpoint::wild().description(), QStringLiteral("wild"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<TollbrookError::Code>("code");
        QTest::addColumn<QString>("text");
        using C = TollbrookError::Code;
        // One row per code that carries no value, with its exact text.
        const QList<QPair<C, const char *>> rows = {
            {C::authRequired, "The request requires an authenticated connection"},
            {C::notStarted, "Not started"},
            {C::startFailed, "Start failed"},
            {C::noAccountId, "No account id"},
            {C::noPublicKey, "No public key"},
            {C::noPrivateKey, "No private key"},
            {C::noServerKey, "No server key"},
            {C::noSharedSalt, "No shared salt"},
            {C::noContext, "No context"},
            {C::upgradeRequired, "Upgrade required"},
            {C::userUnavailable, "User unavailable"},
            {C::notImplemented, "Not implemented"},
            {C::fatalError, "A fatal error occurred. Sorry."},
            {C::updateRequired, "You must update Halvora to continue."},
            {C::notConnected, "Not connected"},
            {C::noCryptoKey, "No crypto key"},
            {C::wrongReply, "Wrong reply from server"},
            {C::payloadError, "Payload error"},
            {C::verifyFailed, "Verify failed"},
            {C::stopped, "Stopped"},
            {C::unsupportedUrl, "Unsupported url"},
            {C::requestTimeout, "Request timeout"},
            {C::noPermission, "You do not have permission to perform this operation"},
            {C::freeAccountEventLimit, "Free account daily event limit"},
            {C::eventNotFound, "Event not found"},
            {C::sessionClosed, "Session closed"},
            {C::failedDecrypt, "Decryption from the server failed"},
            {C::failedToMakePort, "Could not create the port"},
            {C::cannotRemoteStream, "No devices are available for remote streaming"},
            {C::badPassword, "Bad password"},
            {C::streamStopped, "Stream stopped"},
            {C::shuttingDown, "Shutting down"},
        };
        // Four codes are left out of the table; this check fails whenever the number of codes
        // changes without the table being updated to match.
        QCOMPARE(rows.size() + 4, TollbrookError::caseCount);
        // Each row is named after the text it expects.
        for (const auto &[code, text] : rows)
            QTest::newRow(text) << code << QString::fromUtf8(text);
    }

    void errorTexts()
    {
        QFETCH(TollbrookError::Code, code);
        QFETCH(QString, text);
        const TollbrookError error(code);
        // None of the table's codes carries a value, and both description accessors return the
        // same text.
        QVERIFY(!TollbrookError::carriesValue(code));
        QCOMPARE(error.description(), text);
        QCOMPARE(error.errorDescription(), text);
    }

    void errorTextsWithValues()
    {
        QCOMPARE(TollbrookError::someError(QStringLiteral("boom")).description(), QStringLiteral("Some error: boom"));
        QCOMPARE(TollbrookError::sendFailed(QStringLiteral("boom")).description(), QStringLiteral("Send failed: boom"));
        QCOMPARE(TollbrookError::cryptoFailed(QStringLiteral("boom")).description(),
                 QStringLiteral("Crypto failed: boom"));
        // failed returns its text verbatim with no prefix, while the other factories prefix
        // theirs.
        QCOMPARE(TollbrookError::failed(QStringLiteral("exactly this")).description(), QStringLiteral("exactly this"));
        QCOMPARE(TollbrookError::failed(QStringLiteral("x")).errorDescription(), QStringLiteral("x"));
        // Errors compare by their value too: the same code with different texts is unequal.
        QVERIFY(TollbrookError::failed(QStringLiteral("a")) != TollbrookError::failed(QStringLiteral("b")));
    }

    void madeIdle()
    {
        Delegate delegate;
        // A new server is neither started nor stopped, handles messages, has no listen port and
        // has counted no connections.
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        QVERIFY(!server.isStarted());
        QVERIFY(!server.isStopped());
        QVERIFY(server.isHandlingMessages());
        QCOMPARE(server.connectionsTotalCount(), quint64(0));
        QCOMPARE(server.listenPort(), std::nullopt);
        QCOMPARE(server.scheduler()->identifier(), QStringLiteral("PXNetworkServer.scheduler"));
        // The wildcard endpoint asks for port 0, leaving the choice to the system; fromPort gives
        // back its own port.
        QCOMPARE(server.makePort(), std::optional<quint16>(0));
    }

    // Readiness is told once, later than start(), with a real port that listenPort() also reports;
    // a second start() opens nothing more.
    void wildPortBecomesReadyOnce()
    {
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        server.start();
        // Readiness is told after start() has returned.
        QCOMPARE(delegate.ready, 0);
        QVERIFY(server.isStarted());
        QTRY_COMPARE(delegate.ready, 1);
        QVERIFY(delegate.readyPort && *delegate.readyPort > 0);
        QCOMPARE(server.listenPort(), delegate.readyPort);

        server.start(); // no second listener
        QTest::qWait(30);
        QCOMPARE(delegate.ready, 1);
        QVERIFY(delegate.failures.isEmpty());
    }

    void fixedPort()
    {
        const quint16 port = freePort();
        QVERIFY(port != 0);
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::fromPort(port), 1, &delegate);
        QCOMPARE(server.makePort(), std::optional<quint16>(port));
        server.start();
        QTRY_COMPARE(delegate.ready, 1);
        QCOMPARE(server.listenPort(), std::optional<int>(port));
    }

    // Out-of-range ports fail with failedToMakePort before any listening; an occupied port fails
    // with the general failed code.
    void failures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<TollbrookError::Code>("code");
        QTest::newRow("port above range") << 70000 << false << TollbrookError::Code::failedToMakePort;
        QTest::newRow("negative port") << -1 << false << TollbrookError::Code::failedToMakePort;
        QTest::newRow("port in use") << 0 << true << TollbrookError::Code::failed;
    }

    // The failure is told during start(); the server counts as started but is not listening, and
    // starting again reports nothing more.
    void failures()
    {
        QFETCH(int, port);
        QFETCH(bool, occupied);
        QFETCH(TollbrookError::Code, code);

        QTcpServer holder;
        if (occupied) {
            QVERIFY(holder.listen(QHostAddress::Any, 0));
            port = holder.serverPort();
        }
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::fromPort(port), 1, &delegate);
        server.start();
        // Told before start() returns.
        QCOMPARE(delegate.failures.size(), 1);
        QCOMPARE(delegate.failures.first().code(), code);
        QVERIFY(!delegate.failures.first().description().isEmpty());
        QVERIFY(server.isStarted());
        QVERIFY(!server.isListening());

        server.start(); // nothing, also after a failed start
        QTest::qWait(30);
        QCOMPARE(delegate.failures.size(), 1);
        QCOMPARE(delegate.ready, 0);
        QCOMPARE(server.listenPort(), std::nullopt);
    }

    // Without a delegate a failed start reports to no one; the test only checks that start()
    // completes and marks the server started.
    void failureWithoutDelegateIsSilent()
    {
        PXNetworkServer server(PXNetworkServer::Endpoint::fromPort(70000), 1, nullptr);
        server.start();
        QVERIFY(server.isStarted());
    }

    // Two clients complete the handshake while the delegate lives, yet the connection count stays
    // at zero; once the delegate is destroyed, handshakes fail.
    void handshakeAcceptedOnlyWhileTheDelegateExists()
    {
        auto delegate = std::make_unique<Delegate>();
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, delegate.get());
        server.start();
        QTRY_COMPARE(delegate->ready, 1);
        const quint16 port = quint16(*server.listenPort());

        QVERIFY(handshakeAccepted(port));
        // A second client is accepted too; connections are dropped unread and not counted.
        QVERIFY(handshakeAccepted(port));
        QCOMPARE(server.connectionsTotalCount(), quint64(0));

        delegate.reset();
        QVERIFY(!handshakeAccepted(port));
    }

    // The client sends a message on connect; the server closes the connection without replying, so
    // nothing is ever received.
    void acceptedConnectionIsDroppedUnread()
    {
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        server.start();
        QTRY_COMPARE(delegate.ready, 1);

        QWebSocket client;
        bool connected = false;
        bool disconnected = false;
        QString received;
        connect(&client, &QWebSocket::connected, this, [&] {
            connected = true;
            client.sendTextMessage(QStringLiteral("hello"));
        });
        connect(&client, &QWebSocket::disconnected, this, [&disconnected] { disconnected = true; });
        connect(&client, &QWebSocket::textMessageReceived, this, [&received](const QString &m) { received = m; });
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(*server.listenPort())));
        QTRY_VERIFY(connected);
        QTRY_VERIFY(disconnected);
        QVERIFY(received.isEmpty());
    }

    // stop() clears the listen port at once, and a new connection to the old port is refused
    // rather than left waiting.
    void stopEndsListening()
    {
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        server.start();
        QTRY_COMPARE(delegate.ready, 1);
        const quint16 port = quint16(*server.listenPort());

        server.stop();
        QVERIFY(server.isStopped());
        QVERIFY(!server.isListening());
        QCOMPARE(server.listenPort(), std::nullopt);

        QTcpSocket socket;
        bool refused = false;
        connect(&socket, &QTcpSocket::errorOccurred, this, [&refused](QAbstractSocket::SocketError e) {
            refused = e == QAbstractSocket::ConnectionRefusedError;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        QTRY_VERIFY(refused);
    }

    // Readiness is told later than start(), so a stop() right after start() cancels the notice
    // that was still to come.
    void stopBeforeReadinessIsToldDropsTheNotice()
    {
        Delegate delegate;
        PXNetworkServer server(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        server.start();
        server.stop();
        QTest::qWait(30);
        QCOMPARE(delegate.ready, 0);
    }

    // Destroying the server before the notice is told drops it too, so the delegate is never
    // called on a dead server.
    void destroyedServerTellsNothing()
    {
        Delegate delegate;
        auto server = std::make_unique<PXNetworkServer>(PXNetworkServer::Endpoint::wild(), 1, &delegate);
        server->start();
        server.reset();
        QTest::qWait(30);
        QCOMPARE(delegate.ready, 0);
    }
};

// Builds main with a QCoreApplication; the WebSocket and TCP tests need no GUI.
QTEST_GUILESS_MAIN(tst_PXNetworkServer)
#include "tst_PXNetworkServer.moc"
