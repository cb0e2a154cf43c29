/*
 * Builds a private network lab inside the test's network namespace. It makes a bridge with a
 * random tag and the test's own veth "pxself", whose peer sits on the bridge. Each host gets its
 * own namespace, held by an unshared sleep process and joined to the bridge by a veth renamed eth0
 * inside it. Commands run either to completion (run, runInHost) or as kept processes (spawn,
 * start, startHere), and every child is killed if the test process dies. setUp() must succeed
 * before hosts are added. The destructor stops the kept processes, deletes the lab's links and
 * removes its work directory.
 */
#include "PXTestLab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

QString withoutPrefix(const QString &cidr)
{
    return cidr.section(QLatin1Char('/'), 0, 0);
}

// The link target of /proc/<pid>/ns/net names the namespace, so two processes are in the same one
// exactly when their targets are equal. It is empty when the process is gone or unreadable.
QString nsOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/ns/net").arg(pid)).symLinkTarget();
}

QString ownNs()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net"));
}

// Runs in the child between fork and exec. The kernel then sends SIGKILL to the child once the
// thread that forked it ends.
void dieWithParent()
{
    // The lab's processes must never outlive a crashed test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

// The tag ranges from 100000 to 999998, because bounded() excludes its upper limit. "pxbr" plus
// six digits is 10 characters, which fits the kernel's interface-name limit.
PXTestLab::PXTestLab()
{
    m_tag = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    m_bridge = QStringLiteral("pxbr") + m_tag;
    m_selfIf = QStringLiteral("pxself");
}

// Each kept process gets SIGTERM, then SIGKILL if it has not ended within 2 s. Links are deleted
// only once setUp() reached m_ready, and deleting a veth end removes its peer too. The work
// directory goes because setUp() turned off its auto-removal.
PXTestLab::~PXTestLab()
{
    for (auto &p : m_processes) {
        if (p->state() != QProcess::NotRunning) {
            ::kill(pid_t(p->processId()), SIGTERM);
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }
    m_processes.clear();
    if (m_ready) {
        run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), m_selfIf});
        run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), m_bridge});
    }
    if (!m_workDir.isEmpty())
        QDir(m_workDir).removeRecursively();
}

// Refuses when this process shares PID 1's namespace or its namespace cannot be read. It then
// parses `ip -o link show` lines of the form "N: name@peer: ...", taking the second colon field
// cut at '@'. Any link other than lo that lacks the "px" prefix means the namespace is not only
// the lab's.
bool PXTestLab::isIsolatedNamespace(QString *why)
{
    const QString self = ownNs();
    if (self.isEmpty() || self == nsOf(1)) {
        if (why)
            *why = QStringLiteral("the test runs in the machine's own network namespace; run it under tests/netns-run");
        return false;
    }
    QByteArray out;
    if (run({QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")}, &out) != 0) {
        if (why)
            *why = QStringLiteral("cannot list links");
        return false;
    }
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 2)
            continue;
        const QString name = QString::fromLatin1(parts[1].trimmed()).section(QLatin1Char('@'), 0, 0);
        if (name != QLatin1String("lo") && !name.startsWith(QLatin1String("px"))) {
            if (why)
                *why = QStringLiteral("the namespace holds interface %1, which the lab did not make").arg(name);
            return false;
        }
    }
    return true;
}

// Records and logs the reason and returns false, so callers can write `return fail(...)`.
bool PXTestLab::fail(const QString &what)
{
    m_error = what;
    qWarning("PXTestLab: %s", qPrintable(what));
    return false;
}

// Runs synchronously with output and errors merged. Stdin is closed, so a program that reads it
// sees end of input instead of waiting. It returns -1 when the program does not start, times out
// (and is killed) or crashes, and otherwise its exit code. The output is filled in even when that
// code is nonzero.
int PXTestLab::run(const QStringList &argv, QByteArray *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier(dieWithParent);
    p.start(argv.first(), argv.mid(1));
    if (!p.waitForStarted(timeoutMs))
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    const QByteArray out = p.readAll();
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (p.exitCode() != 0)
        qWarning("PXTestLab: `%s` exited %d: %s", qPrintable(argv.join(QLatin1Char(' '))), p.exitCode(),
                 out.left(400).constData());
    return p.exitCode();
}

QString PXTestLab::python()
{
    return QStringLiteral("/usr/bin/python3");
}

// Refuses outside an isolated namespace. It creates the work directory and keeps it for the
// destructor to remove, then turns off DAD for all and default interfaces. It adds the bridge with
// multicast snooping off, so the bridge floods multicast to every port, and joins the self veth's
// peer to the bridge. Optional MAC and addresses follow, and the interface comes up last.
bool PXTestLab::setUp(const QString &selfAddress, const QString &selfMac, const QString &selfIPv6)
{
    QString why;
    if (!isIsolatedNamespace(&why))
        return fail(why);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pxlab-XXXXXX"));
    dir.setAutoRemove(false);
    m_workDir = dir.path();

    const QString ip = QStringLiteral("ip");
    // DAD would hold fresh IPv6 addresses back for a second or more; this namespace is ours.
    for (const char *key : {"all", "default"}) {
        QFile f(QStringLiteral("/proc/sys/net/ipv6/conf/%1/accept_dad").arg(QLatin1String(key)));
        if (f.open(QIODevice::WriteOnly))
            f.write("0\n");
    }
    const QList<QStringList> steps = {
        {ip, QStringLiteral("link"), QStringLiteral("add"), m_bridge, QStringLiteral("type"), QStringLiteral("bridge"),
         QStringLiteral("mcast_snooping"), QStringLiteral("0")},
        {ip, QStringLiteral("link"), QStringLiteral("set"), m_bridge, QStringLiteral("up")},
        {ip, QStringLiteral("link"), QStringLiteral("add"), m_selfIf, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), m_selfIf + QLatin1Char('b')},
        {ip, QStringLiteral("link"), QStringLiteral("set"), m_selfIf + QLatin1Char('b'), QStringLiteral("master"),
         m_bridge, QStringLiteral("up")},
    };
    for (const QStringList &step : steps) {
        if (run(step) != 0)
            return fail(QStringLiteral("lab step failed: ") + step.join(QLatin1Char(' ')));
    }
    // Set right after the four link steps, so that if a later address step fails, the destructor
    // still deletes the links already made.
    m_ready = true;
    if (!selfMac.isEmpty()
        && run({ip, QStringLiteral("link"), QStringLiteral("set"), m_selfIf, QStringLiteral("address"), selfMac}) != 0)
        return fail(QStringLiteral("cannot set own MAC"));
    if (!selfAddress.isEmpty()
        && run({ip, QStringLiteral("addr"), QStringLiteral("add"), selfAddress, QStringLiteral("dev"), m_selfIf}) != 0)
        return fail(QStringLiteral("cannot set own address"));
    if (!selfIPv6.isEmpty()
        && run({ip, QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("add"), selfIPv6, QStringLiteral("dev"),
                m_selfIf, QStringLiteral("nodad")})
            != 0)
        return fail(QStringLiteral("cannot set own IPv6 address"));
    if (run({ip, QStringLiteral("link"), QStringLiteral("set"), m_selfIf, QStringLiteral("up")}) != 0)
        return fail(QStringLiteral("cannot bring own interface up"));
    return true;
}

// Output is appended to logFile, or discarded when none is given. Each extraEnv item is split at
// its first '=', so "A=b=c" sets A to "b=c" on top of the system environment. Returns the pid, or
// 0 with the error recorded. The QProcess stays owned by m_processes until stop() or the
// destructor.
qint64 PXTestLab::spawn(const QStringList &argv, const QString &logFile, const QStringList &extraEnv)
{
    auto p = std::make_unique<QProcess>();
    p->setChildProcessModifier(dieWithParent);
    if (!logFile.isEmpty()) {
        p->setStandardOutputFile(logFile, QIODevice::Append);
        p->setStandardErrorFile(logFile, QIODevice::Append);
    } else {
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
    }
    if (!extraEnv.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &kv : extraEnv)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(env);
    }
    p->start(argv.first(), argv.mid(1));
    if (!p->waitForStarted(5000)) {
        fail(QStringLiteral("cannot start ") + argv.first());
        return 0;
    }
    const qint64 pid = p->processId();
    m_processes.push_back(std::move(p));
    return pid;
}

// Makes up to four attempts. When m_ready is false, setUp() never succeeded, and the first failure
// ends the loop without retrying.
const PXTestLab::Host *PXTestLab::addHost(const HostSpec &spec)
{
    // On a busy machine a link moved into a fresh namespace has been seen never to arrive there;
    // such an attempt is torn down and made again with a new holder and new links.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (const Host *host = tryAddHost(spec, attempt))
            return host;
        if (!m_ready)
            return nullptr;
    }
    return nullptr;
}

// Creates one host: a holder process with its own network namespace, and a veth pair with one end
// moved into that namespace and the other on the bridge. It waits for the moved end to show, then
// configures it as eth0 with one batch run of ip. A null return with m_ready still true lets
// addHost() try again.
const PXTestLab::Host *PXTestLab::tryAddHost(const HostSpec &spec, int attempt)
{
    if (!m_ready) {
        fail(QStringLiteral("setUp() first"));
        return nullptr;
    }
    // unshare makes a new network namespace and then runs sleep in its place. That sleeping
    // process's namespace becomes the host's.
    const qint64 pid = spawn({QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--"),
                              QStringLiteral("sleep"), QStringLiteral("infinity")},
                             QString(), {});
    if (!pid)
        return nullptr;
    // unshare executes sleep in place once the namespace exists.
    const QString own = ownNs();
    QElapsedTimer t;
    t.start();
    // Polls every 2 ms until the pid's namespace is readable and differs from ours, for up to 5 s.
    while (nsOf(pid) == own || nsOf(pid).isEmpty()) {
        if (t.elapsed() > 5000) {
            fail(QStringLiteral("host namespace did not appear"));
            return nullptr;
        }
        QThread::msleep(2);
    }

    const int index = int(m_hosts.size()) + 1;
    // Retries get "r<attempt>" so they cannot clash with links from an earlier attempt. For
    // example, the third host's second attempt uses "pxh3r1" inside and "pxh3r1b" on the bridge.
    const QString inner = attempt == 0 ? QStringLiteral("pxh%1").arg(index) : QStringLiteral("pxh%1r%2").arg(index).arg(attempt);
    const QString outer = inner + QLatin1Char('b');
    const QString ip = QStringLiteral("ip");
    const QString pidText = QString::number(pid);
    // Creates the pair, moves the inner end into the holder's namespace by pid, and attaches the
    // outer end to the bridge already up.
    const QList<QStringList> outside = {
        {ip, QStringLiteral("link"), QStringLiteral("add"), inner, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), outer},
        {ip, QStringLiteral("link"), QStringLiteral("set"), inner, QStringLiteral("netns"), pidText},
        {ip, QStringLiteral("link"), QStringLiteral("set"), outer, QStringLiteral("master"), m_bridge,
         QStringLiteral("up")},
    };
    for (const QStringList &step : outside) {
        if (run(step) != 0) {
            fail(QStringLiteral("lab step failed: ") + step.join(QLatin1Char(' ')));
            return nullptr;
        }
    }

    Host host;
    host.name = spec.name.isEmpty() ? inner : spec.name;
    host.nsPid = pid;
    // Addresses are stored without their prefix length, as tests compare them. interfaceName is
    // eth0 because the inner link is renamed below.
    host.ipv4 = withoutPrefix(spec.ipv4);
    host.ipv6 = withoutPrefix(spec.ipv6);
    host.interfaceName = QStringLiteral("eth0");

    // Moving a link into another namespace can take a moment to show there on a busy machine.
    bool arrived = false;
    // Up to 50 checks, 20 ms apart, of whether the link is visible inside the host.
    for (int wait = 0; wait < 50 && !arrived; ++wait) {
        arrived = runInHost(host, {ip, QStringLiteral("link"), QStringLiteral("show"), inner}, nullptr, 5000) == 0;
        if (!arrived)
            QThread::msleep(20);
    }
    // Deleting the outer end also removes the inner one. Stopping the holder releases the
    // namespace, so the next attempt starts clean.
    if (!arrived) {
        qWarning("PXTestLab: link %s did not arrive in its host; trying again", qPrintable(inner));
        run({ip, QStringLiteral("link"), QStringLiteral("del"), outer});
        stop(pid);
        return nullptr;
    }

    // Renames the link while it is still down, because the kernel refuses to rename a link that is
    // up. The optional MAC and addresses come next, IPv6 with nodad, and eth0 comes up last.
    QString script = QStringLiteral("link set lo up\nlink set %1 name eth0\n").arg(inner);
    if (!spec.mac.isEmpty())
        script += QStringLiteral("link set eth0 address %1\n").arg(spec.mac);
    if (!spec.ipv4.isEmpty())
        script += QStringLiteral("addr add %1 dev eth0\n").arg(spec.ipv4);
    if (!spec.ipv6.isEmpty())
        script += QStringLiteral("addr add %1 dev eth0 nodad\n").arg(spec.ipv6);
    script += QStringLiteral("link set eth0 up\n");
    QFile batch(m_workDir + QStringLiteral("/host%1.ip").arg(index));
    if (!batch.open(QIODevice::WriteOnly) || batch.write(script.toUtf8()) < 0) {
        fail(QStringLiteral("cannot write batch"));
        return nullptr;
    }
    batch.close();
    // The DAD settings are per namespace, so they are turned off again inside the host before the
    // batch runs.
    if (runInHost(host, {QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo 0 > /proc/sys/net/ipv6/conf/all/accept_dad; "
                                        "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad; "
                                        "ip -batch %1")
                             .arg(batch.fileName())})
        != 0) {
        fail(QStringLiteral("cannot configure host ") + host.name);
        return nullptr;
    }
    // `ip -br link show` prints name, state and MAC, so field 2 is the MAC, stored uppercase. When
    // the spec gave no MAC, this records the one the kernel chose.
    QByteArray out;
    runInHost(host, {ip, QStringLiteral("-br"), QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("eth0")},
              &out);
    const QList<QByteArray> fields = out.simplified().split(' ');
    if (fields.size() >= 3)
        host.mac = QString::fromLatin1(fields[2]).toUpper();
    m_hosts.append(host);
    m_stableHosts.push_back(host);
    // The returned pointer refers to the copy in m_stableHosts, not to the one in m_hosts.
    return &m_stableHosts.back();
}

bool PXTestLab::addHosts(const QString &prefix24, int firstOctet, int count)
{
    for (int i = 0; i < count; ++i) {
        const int octet = firstOctet + i;
        HostSpec spec;
        spec.name = QStringLiteral("host%1").arg(octet);
        spec.ipv4 = QStringLiteral("%1.%2/24").arg(prefix24).arg(octet);
        spec.mac = QStringLiteral("02:58:00:00:%1:%2")
                       .arg((octet >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(octet & 0xFF, 2, 16, QLatin1Char('0'));
        if (!addHost(spec))
            return false;
    }
    return true;
}

// "replace" makes a second call update the route instead of failing because one exists.
bool PXTestLab::setDefaultRoute(const QString &via)
{
    return run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("default"),
                QStringLiteral("via"), via, QStringLiteral("dev"), m_selfIf})
        == 0;
}

// nsenter switches only the network namespace, so files and the PATH stay those of the lab. It
// runs to completion through run().
int PXTestLab::runInHost(const Host &host, const QStringList &argv, QByteArray *output, int timeoutMs)
{
    QStringList full{QStringLiteral("nsenter"), QStringLiteral("--net=") + host.netnsPath(), QStringLiteral("--")};
    full += argv;
    return run(full, output, timeoutMs);
}

// Looks the program up on this process's PATH and records a reason when it is absent.
bool PXTestLab::hasProgram(const QString &program)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return true;
    // Inside a host it would only exit at once, and the test would wait for a peer that never came.
    return fail(QStringLiteral("peer program %1 is not installed (not found on PATH); scripts/install-deps.sh installs it")
                    .arg(program));
}

// Starts the program as a kept process through nsenter in the host's namespace. The pid returned
// is that of the process QProcess started.
qint64 PXTestLab::start(const Host &host, const QStringList &argv, const QString &logFile, const QStringList &extraEnv)
{
    if (argv.isEmpty() || !hasProgram(argv.first()))
        return 0;
    QStringList full{QStringLiteral("nsenter"), QStringLiteral("--net=") + host.netnsPath(), QStringLiteral("--")};
    full += argv;
    return spawn(full, logFile, extraEnv);
}

qint64 PXTestLab::startHere(const QStringList &argv, const QString &logFile, const QStringList &extraEnv)
{
    if (argv.isEmpty() || !hasProgram(argv.first()))
        return 0;
    return spawn(argv, logFile, extraEnv);
}

// Acts only on processes this lab spawned and ignores an unknown pid. It sends SIGTERM, waits 3 s,
// then kills. Erasing the entry destroys the QProcess.
void PXTestLab::stop(qint64 pid)
{
    for (auto it = m_processes.begin(); it != m_processes.end(); ++it) {
        if ((*it)->processId() == pid) {
            ::kill(pid_t(pid), SIGTERM);
            if (!(*it)->waitForFinished(3000)) {
                (*it)->kill();
                (*it)->waitForFinished(2000);
            }
            m_processes.erase(it);
            return;
        }
    }
}

namespace {

// Polls every 20 ms and blocks the thread without running an event loop.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

qint64 PXTestLab::startSystemBus()
{
    const qint64 bus = startHere({QStringLiteral("dbus-daemon"), QStringLiteral("--system"), QStringLiteral("--nofork"),
                                  QStringLiteral("--nopidfile")},
                                 m_workDir + QStringLiteral("/dbus.log"));
    // The daemon counts as up only once its socket file exists within 5 s; otherwise this returns
    // 0 while the process stays kept.
    const bool up = bus && waitUntil([] { return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")); }, 5000);
    return up ? bus : 0;
}

qint64 PXTestLab::startAvahi(const QString &hostName, bool ipv6)
{
    // The configuration confines the daemon to the self interface and keeps D-Bus on. It raises
    // the rate limit so repeated test queries are not throttled.
    const QString config = m_workDir + QStringLiteral("/avahi-daemon.conf");
    const QString text = QStringLiteral("[server]\nhost-name=%1\nuse-ipv4=yes\nuse-ipv6=%2\nallow-interfaces=%3\n"
                                        "enable-dbus=yes\nratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                                        "[wide-area]\nenable-wide-area=no\n"
                                        "[publish]\npublish-hinfo=no\npublish-workstation=no\n")
                             .arg(hostName, ipv6 ? QStringLiteral("yes") : QStringLiteral("no"), m_selfIf);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return 0;
    file.close();
    const QString log = m_workDir + QStringLiteral("/avahi.log");
    // Removing the old log means a "Server startup complete" from an earlier start cannot count.
    QFile::remove(log);
    const qint64 avahi = startHere({QStringLiteral("avahi-daemon"), QStringLiteral("--no-chroot"), QStringLiteral("--no-drop-root"),
                                    QStringLiteral("--no-rlimits"), QStringLiteral("-f"), config},
                                   log);
    const bool up = avahi && waitUntil([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Server startup complete");
    }, 10000);
    return up ? avahi : 0;
}

// Tries a new socket each round, with a 500 ms connect wait and a 50 ms pause between rounds. The
// last attempt can run up to 500 ms past timeoutMs.
bool PXTestLab::waitForTcp(const QString &address, quint16 port, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTcpSocket s;
        s.connectToHost(QHostAddress(address), port);
        if (s.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}
