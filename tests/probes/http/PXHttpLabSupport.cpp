/*
 * Helpers that the HTTP lab tests use to set up peers and watch them. A per-process hosts file is
 * bind-mounted over /etc/hosts in a private mount namespace. Files and self-signed certificates
 * are written into the lab's work directory. nginx and a Python connection-counting listener are
 * launched inside lab hosts through PXTestLab::start, and further helpers read connection logs and
 * peak memory. A peer signals it is ready either by accepting TCP (nginx, through waitForTcp) or
 * by creating a ready file that waitForFile polls for. usePrivateHostsFile records its success in
 * a file-local flag that hasPrivateHostsFile reports, so tests can skip name-based cases when it
 * failed.
 */
#include "PXHttpLabSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sched.h>
#include <sys/mount.h>

namespace {

// Set only after the bind mount has succeeded and never reset.
bool privateHosts = false;

// Python source run by startCountingListener, whose argv is the log path, the ready path, then the
// ports. It binds every port on all addresses before it creates the log and then the ready file,
// so once the ready file exists all ports are listening. Each accepted connection appends one
// "port address" line under a lock and is closed without any reply. The main thread then blocks
// forever, so the process lives until it is killed.
const char countingListener[] = R"PY(
import socket, sys, threading, os
log, ready = sys.argv[1], sys.argv[2]
ports = [int(p) for p in sys.argv[3:]]
lock = threading.Lock()
def serve(s, port):
    while True:
        c, a = s.accept()
        with lock:
            with open(log, "a") as f:
                f.write("%d %s\n" % (port, a[0]))
        c.close()
socks = []
for p in ports:
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", p))
    s.listen(64)
    socks.append((s, p))
open(log, "a").close()
for s, p in socks:
    threading.Thread(target=serve, args=(s, p), daemon=True).start()
open(ready, "w").close()
threading.Event().wait()
)PY";

} // namespace

namespace PXHttpLab {

bool usePrivateHostsFile(const QList<QPair<QString, QString>> &entries, QString *why)
{
    // From here on, mounts made by this process are not seen outside its new mount namespace.
    if (::unshare(CLONE_NEWNS) != 0) {
        *why = QStringLiteral("unshare(CLONE_NEWNS) failed");
        return false;
    }
    // Makes every mount under / private, recursively, so the bind mount below does not propagate
    // back to the parent namespace when / is a shared mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = QStringLiteral("cannot make mounts private");
        return false;
    }
    QFile original(QStringLiteral("/etc/hosts"));
    QByteArray content;
    // A missing or unreadable /etc/hosts leaves content empty, and the result then holds only the
    // new entries.
    if (original.open(QIODevice::ReadOnly))
        content = original.readAll();
    // Ensures the first appended entry starts on its own line; empty content also gains a leading
    // newline.
    if (!content.endsWith('\n'))
        content += '\n';
    for (const auto &[name, address] : entries)
        content += address.toLatin1() + ' ' + name.toLatin1() + '\n';
    // The pid in the name keeps concurrent test processes from writing the same temporary file.
    const QString path = QDir::tempPath() + QStringLiteral("/pxhosts-%1").arg(QCoreApplication::applicationPid());
    // writeFile returns an empty path on an open failure or a short write.
    if (writeFile(path, content).isEmpty()) {
        *why = QStringLiteral("cannot write hosts file");
        return false;
    }
    // Binds the temporary file over /etc/hosts in this namespace only, so name lookups in this
    // process read the extended file.
    const int rc = ::mount(path.toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr);
    QFile::remove(path); // the bind mount keeps the file alive
    if (rc != 0) {
        *why = QStringLiteral("cannot bind-mount hosts file");
        return false;
    }
    privateHosts = true;
    return true;
}

bool hasPrivateHostsFile()
{
    return privateHosts;
}

// Copies *added into the caller's storage before returning, so later addHost calls cannot
// invalidate it; on failure *host is left unchanged.
bool addHost(PXTestLab &lab, const PXTestLab::HostSpec &spec, PXTestLab::Host *host)
{
    const PXTestLab::Host *added = lab.addHost(spec);
    if (!added)
        return false;
    *host = *added;
    return true;
}

// Returns the path on success and an empty string if the file cannot be opened or not every byte
// is written, so callers test isEmpty(). An existing file is truncated.
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

// Runs openssl req -x509 with a fresh unencrypted (-nodes) RSA-2048 key, valid for two days, with
// only a CN in the subject. Success means openssl exited with status 0.
bool makeCertificate(const QString &dir, const QString &name, const QString &commonName)
{
    return PXTestLab::run({QStringLiteral("openssl"), QStringLiteral("req"), QStringLiteral("-x509"),
                           QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=") + commonName, QStringLiteral("-keyout"),
                           dir + QLatin1Char('/') + name + QStringLiteral(".key"), QStringLiteral("-out"),
                           dir + QLatin1Char('/') + name + QStringLiteral(".crt")})
        == 0;
}

// Returns the nginx pid, or 0 if the configuration could not be written, the process did not
// start, or readyPort on host.ipv4 did not accept in time.
qint64 startNginx(PXTestLab &lab, const PXTestLab::Host &host, const QString &name, const QString &httpBlock,
                  quint16 readyPort)
{
    const QString dir = lab.workDir() + QLatin1Char('/') + name;
    // Creates dir and its tmp subdirectory, which holds the temporary paths configured below.
    QDir().mkpath(dir + QStringLiteral("/tmp"));
    // %1 roots the pid file, the logs and all temporary paths in dir, so instances with different
    // names never share files. %2 is inserted inside the http block. "daemon off;", passed with
    // -g, keeps nginx in the foreground so the lab holds its pid.
    const QString conf = QStringLiteral(
                             "user root;\n"
                             "worker_processes 1;\n"
                             "pid %1/nginx.pid;\n"
                             "error_log %1/error.log;\n"
                             "events { worker_connections 256; }\n"
                             "http {\n"
                             "  access_log %1/access.log;\n"
                             "  client_body_temp_path %1/tmp/body;\n"
                             "  proxy_temp_path %1/tmp/proxy;\n"
                             "  fastcgi_temp_path %1/tmp/fastcgi;\n"
                             "  uwsgi_temp_path %1/tmp/uwsgi;\n"
                             "  scgi_temp_path %1/tmp/scgi;\n"
                             "  default_type text/html;\n"
                             "%2\n"
                             "}\n")
                             .arg(dir, httpBlock);
    const QString confPath = writeFile(dir + QStringLiteral("/nginx.conf"), conf.toUtf8());
    if (confPath.isEmpty())
        return 0;
    const qint64 pid = lab.start(host,
                                 {QStringLiteral("nginx"), QStringLiteral("-p"), dir, QStringLiteral("-e"),
                                  dir + QStringLiteral("/error.log"), QStringLiteral("-c"), confPath,
                                  QStringLiteral("-g"), QStringLiteral("daemon off;")},
                                 dir + QStringLiteral("/stdout.log"));
    // Readiness is checked only on the IPv4 address, even when the configuration also listens on
    // IPv6.
    if (!pid || !lab.waitForTcp(host.ipv4, readyPort))
        return 0;
    return pid;
}

// Files are named after host.name, so a second listener in the same host reuses the first one's
// script, log and ready paths.
QString startCountingListener(PXTestLab &lab, const PXTestLab::Host &host, const QList<quint16> &ports)
{
    const QString dir = lab.workDir();
    const QString script = writeFile(dir + QStringLiteral("/counting-%1.py").arg(host.name), countingListener);
    const QString log = dir + QStringLiteral("/counting-%1.log").arg(host.name);
    const QString ready = dir + QStringLiteral("/counting-%1.ready").arg(host.name);
    // Argument order matches the script's sys.argv: script, log path, ready path, then one
    // argument per port.
    QStringList argv{PXTestLab::python(), script, log, ready};
    for (quint16 port : ports)
        argv.append(QString::number(port));
    // The ready file appears only after every port is bound; the wait uses the default 10 s.
    if (!lab.start(host, argv, dir + QStringLiteral("/counting-%1.out").arg(host.name)) || !waitForFile(ready))
        return QString();
    return log;
}

// Counts newline characters, one per accepted connection. Returns -1 if the log cannot be opened,
// which is distinct from 0 connections.
int countedConnections(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(file.readAll().count('\n'));
}

// Polls every 20 ms and blocks the calling thread, so no events are processed while it waits.
// Returns true at once if path already exists.
bool waitForFile(const QString &path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Reads the VmHWM line of /proc/self/status: "VmHWM:   123456 kB" gives 123456. Returns -1 if the
// file or the line is missing.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace PXHttpLab
