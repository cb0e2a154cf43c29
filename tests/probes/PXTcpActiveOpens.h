#pragma once

#include <QFile>
#include <QList>
#include <QByteArray>

// The kernel's count of TCP connection attempts made from this network namespace (the
// ActiveOpens counter of /proc/net/snmp, IPv4 and IPv6 together): a probe that is refused before
// any packet leaves it unchanged. -1 when it cannot be read.
inline qint64 tcpActiveOpens()
{
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("Tcp: "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const qsizetype index = names.indexOf("ActiveOpens");
        return index > 0 && index < fields.size() ? fields[index].toLongLong() : -1;
    }
    return -1;
}
