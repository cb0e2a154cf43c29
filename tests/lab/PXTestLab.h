#pragma once

#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

// A small network of test hosts, built inside the test's own network namespace (tests run under
// tests/netns-run): a bridge with multicast snooping off, N host namespaces joined to it by veth
// pairs with chosen addresses and MACs, and the test's own namespace on the bridge through a veth
// of its own, so code under test sees a real, usable interface. Nothing routes out of the lab.
//
// Every process the lab starts dies with the test process (parent-death signal), and the
// destructor stops peers, removes the hosts and deletes the bridge, also when a test fails.
class PXTestLab
{
public:
    struct HostSpec {
        QString name;   // for logs only
        QString ipv4;   // "10.77.0.10/24"; empty: none
        QString mac;    // "02:00:00:00:00:10"; empty: kernel-chosen
        QString ipv6;   // "fd77::10/64"; empty: only the automatic link-local address
    };

    struct Host {
        QString name;
        qint64 nsPid = 0;      // holder process of the host's network namespace
        QString ipv4;          // without prefix length
        QString ipv6;          // without prefix length
        QString mac;           // upper-case
        QString interfaceName; // inside the host: "eth0"
        QString netnsPath() const { return QStringLiteral("/proc/%1/ns/net").arg(nsPid); }
    };

    PXTestLab();
    ~PXTestLab();
    PXTestLab(const PXTestLab &) = delete;
    PXTestLab &operator=(const PXTestLab &) = delete;

    // True when this process runs in a namespace of its own that holds nothing but loopback
    // (and lab interfaces). Lab tests refuse to touch anything else.
    static bool isIsolatedNamespace(QString *why = nullptr);

    // Creates the bridge and joins the test's namespace to it with `selfAddress` ("10.77.0.1/24").
    bool setUp(const QString &selfAddress = QStringLiteral("10.77.0.1/24"),
               const QString &selfMac = QStringLiteral("02:50:58:00:00:01"),
               const QString &selfIPv6 = QString());
    QString errorString() const { return m_error; }

    // The test namespace's interface on the bridge.
    QString selfInterface() const { return m_selfIf; }
    QString bridgeName() const { return m_bridge; }

    // The pointer stays valid for the lab's lifetime, whatever is added later.
    const Host *addHost(const HostSpec &spec);
    const QList<Host> &hosts() const { return m_hosts; }

    // Adds many hosts quickly: ipv4 = prefix + "." + (firstOctet + i) / 24, MAC 02:58:xx:xx:xx:xx.
    bool addHosts(const QString &prefix24, int firstOctet, int count);

    // A default route in the test's own namespace through a lab host that does not forward, so
    // code that waits for a default route runs, and nothing sent off-subnet goes anywhere.
    bool setDefaultRoute(const QString &via);

    // Runs a command in a host's namespace and waits for it (setup steps). Returns exit code.
    int runInHost(const Host &host, const QStringList &argv, QByteArray *output = nullptr, int timeoutMs = 20000);

    // Starts a long-running peer inside a host's namespace. Output goes to `logFile` (if given).
    // Returns the process id, 0 on failure (errorString() names it; a peer program that is not
    // installed is one). The peer is stopped by stop() or the destructor.
    qint64 start(const Host &host, const QStringList &argv, const QString &logFile = QString(),
                 const QStringList &extraEnv = {});
    // Starts a peer in the test's own namespace (for example a capture or counting listener).
    qint64 startHere(const QStringList &argv, const QString &logFile = QString(), const QStringList &extraEnv = {});
    void stop(qint64 pid);

    // Waits until `host` accepts TCP connections on `port` (peers take a moment to listen, and
    // on a busy machine a GStreamer server takes more than ten seconds to start).
    bool waitForTcp(const QString &address, quint16 port, int timeoutMs = 60000);

    // A system bus of the test's own: the test must run with a private /run
    // (tests/probes/private-run). Its process id once the socket is there, or 0.
    qint64 startSystemBus();
    // An Avahi daemon on the test's own lab interface alone, named `hostName`, publishing nothing
    // of its own. Needs the system bus. Its process id once it reports itself started, or 0.
    qint64 startAvahi(const QString &hostName, bool ipv6 = true);

    // Runs a command here and waits. Returns exit code (-1 if it did not run).
    static int run(const QStringList &argv, QByteArray *output = nullptr, int timeoutMs = 20000);

    // /usr/bin/python3: Debian's interpreter, which has the peer modules (zeroconf, gi).
    static QString python();
    // A directory for peer configs and logs, removed with the lab.
    QString workDir() const { return m_workDir; }

private:
    const Host *tryAddHost(const HostSpec &spec, int attempt);
    qint64 spawn(const QStringList &argv, const QString &logFile, const QStringList &extraEnv);
    // False, with the reason as the error, when `program` is not installed.
    bool hasProgram(const QString &program);
    bool fail(const QString &what);

    QString m_error;
    QString m_tag;
    QString m_bridge;
    QString m_selfIf;
    QString m_workDir;
    QList<Host> m_hosts;
    std::deque<Host> m_stableHosts; // what addHost() hands out; never moves
    std::vector<std::unique_ptr<QProcess>> m_processes;
    bool m_ready = false;
};
