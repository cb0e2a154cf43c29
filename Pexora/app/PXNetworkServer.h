#pragma once

#include "Pexora/app/TollbrookError.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PXNetworkServer;
class PXTaskScheduler;
class QWebSocketServer;

// What the preflight server tells its owner. Implemented by a QObject that declares it with
// Q_INTERFACES, so the server can hold it weakly.
class PXNetworkServerDelegate
{
public:
    virtual ~PXNetworkServerDelegate() = default;
    // The listener is up; `server->listenPort()` says where (absent if it has no port).
    virtual void networkServerDidBecomeReady(PXNetworkServer *server) = 0;
    // start() could not make the listener; called before start() returns.
    virtual void networkServerDidFail(const TollbrookError &error) = 0;
};
Q_DECLARE_INTERFACE(PXNetworkServerDelegate, "org.pexora.PXNetworkServerDelegate")

// A small WebSocket listener on every local address: its one use is to show that this program
// may listen on the local network. It accepts a handshake only while its delegate exists and
// drops every connection unread. It listens from start() until stop() or its destruction, so
// its owner keeps it only while the answer is wanted.
class PXNetworkServer : public QObject
{
    Q_OBJECT
public:
    struct Endpoint {
        enum class Case { addr, port, wild };
        Case kind = Case::wild;
        QString host; // addr only, and only for the description: the listener takes every address
        int port = 0; // addr and port; valid from 0 to 65535

        static Endpoint addr(const QString &host, int port) { return {Case::addr, host, port}; }
        static Endpoint fromPort(int port) { return {Case::port, {}, port}; }
        static Endpoint wild() { return {}; }

        QString description() const;
        friend bool operator==(const Endpoint &, const Endpoint &) = default;
    };

    // `delegate` must implement PXNetworkServerDelegate; it is held weakly. `concurrent` sizes
    // the job scheduler kept for a message layer.
    PXNetworkServer(const Endpoint &endpoint, int concurrent, QObject *delegate, QObject *parent = nullptr);
    ~PXNetworkServer() override;

    // Makes the listener and starts it. Only the first call does anything, also after a failure.
    void start();
    // Closes the listener; a ready notice still on its way is dropped.
    void stop();

    // The port to listen on for the endpoint: the given one, or 0 for one the system picks.
    // Absent for a port outside 0...65535 (failedToMakePort).
    std::optional<quint16> makePort() const;

    Endpoint endpoint() const { return m_endpoint; }
    // Set once the listener is ready, cleared by stop(). Read from any thread.
    std::optional<int> listenPort() const;

    bool isStarted() const { return m_isStarted; }
    bool isStopped() const { return m_isStopped; }
    bool isHandlingMessages() const { return m_isHandlingMessages; }
    quint64 connectionsTotalCount() const { return m_connectionsTotalCount.load(); }
    bool isListening() const;
    const std::shared_ptr<PXTaskScheduler> &scheduler() const { return m_scheduler; }

private:
    PXNetworkServerDelegate *delegate() const;
    void setListenPort(std::optional<int> port);
    void dropPendingConnections();

    QPointer<QObject> m_delegate;
    const Endpoint m_endpoint;
    QWebSocketServer *m_listener = nullptr; // child
    std::shared_ptr<PXTaskScheduler> m_scheduler;
    bool m_isStarted = false;
    bool m_isStopped = false;
    bool m_isHandlingMessages = true;
    std::atomic<quint64> m_connectionsTotalCount{0};
    mutable std::mutex m_portLock;
    std::optional<int> m_listenPort;
};
