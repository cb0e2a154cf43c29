#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// Whether this computer has a route out of its own networks: a usable default route of either
// address family. Watches the kernel's routing and link changes over rtnetlink and reports the
// state once after it starts and then whenever it changes. Lives on the thread that made it.
class PXReachability : public QObject
{
    Q_OBJECT

public:
    explicit PXReachability(QObject *parent = nullptr);
    ~PXReachability() override;

    // Opens the netlink sockets and asks for the current routes; false (with the reason) when the
    // kernel refuses. The first report comes asynchronously.
    bool startNotifier(QString *error = nullptr);
    void stopNotifier();

    // The last reported state; absent before the first report.
    std::optional<bool> reachable() const { return m_reachable; }

Q_SIGNALS:
    void reachabilityChanged(bool reachable);

private:
    void readEvents();
    void readDump();
    void requestDump();
    void finishDump();

    int m_eventSocket = -1;
    int m_dumpSocket = -1;
    QSocketNotifier *m_eventNotifier = nullptr;
    QSocketNotifier *m_dumpNotifier = nullptr;
    quint32 m_sequence = 0;
    bool m_dumping = false;
    bool m_dumpAgain = false;
    bool m_sawDefaultRoute = false;
    std::optional<bool> m_reachable;
};
