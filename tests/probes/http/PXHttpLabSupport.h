#pragma once

#include "PXTestLab.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Shared pieces of the fetcher, SSDP and web fingerprint lab tests: a private hosts file, nginx
// and Python peers started inside lab hosts, certificates made at test time, and a listener that
// counts every connection it is offered.
namespace PXHttpLab {

// Gives this process a mount namespace of its own with /etc/hosts extended by `entries`
// (name, address). Call first in main(), while the process has one thread.
bool usePrivateHostsFile(const QList<QPair<QString, QString>> &entries, QString *why);
bool hasPrivateHostsFile();

// Adds a host and copies it out (the lab's own pointer does not survive the next addHost).
bool addHost(PXTestLab &lab, const PXTestLab::HostSpec &spec, PXTestLab::Host *host);

QString writeFile(const QString &path, const QByteArray &content);

// A self-signed certificate and key for `commonName` at dir/name.crt and dir/name.key.
bool makeCertificate(const QString &dir, const QString &name, const QString &commonName);

// Starts nginx in `host` with the given http-level configuration (server blocks), all paths in a
// directory of its own under the lab's workDir; waits until `readyPort` accepts connections.
qint64 startNginx(PXTestLab &lab, const PXTestLab::Host &host, const QString &name, const QString &httpBlock,
                  quint16 readyPort);

// A listener in `host` on the given TCP ports that writes one line per accepted connection to
// its log and answers nothing. Returns the log path, empty on failure.
QString startCountingListener(PXTestLab &lab, const PXTestLab::Host &host, const QList<quint16> &ports);
int countedConnections(const QString &log);

// Waits until `path` exists (peers write it once they listen).
bool waitForFile(const QString &path, int timeoutMs = 10000);

// Peak resident set of this process, in KiB.
qint64 peakResidentKiB();

} // namespace PXHttpLab
