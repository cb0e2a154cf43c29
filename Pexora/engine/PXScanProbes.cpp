#include "Pexora/engine/PXScanProbes.h"

#include <QFile>
#include <QNetworkInterface>
#include <QSet>

namespace {

quint64 hostCount(const PXLocalNetwork::IPv4Interface &i)
{
    const quint32 network = i.address & i.netmask;
    const quint32 broadcast = i.address | ~i.netmask;
    return broadcast - network < 2 ? 0 : quint64(broadcast - network - 1);
}

// /proc/net/route: "Iface Destination Gateway Flags ..." with hexadecimal fields.
bool ipv4DefaultRoute()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.readLine(); // header
    for (int lines = 0; lines < 4096 && !file.atEnd(); ++lines) {
        const QList<QByteArray> f = file.readLine(1024).simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool ok = false;
        const uint flags = f[3].toUInt(&ok, 16);
        // RTF_UP, and not RTF_REJECT.
        if (ok && f[1] == "00000000" && f[7] == "00000000" && (flags & 0x1) && !(flags & 0x200))
            return true;
    }
    return false;
}

// /proc/net/ipv6_route: "dest plen src plen next metric refcnt use flags iface".
bool ipv6DefaultRoute()
{
    QFile file(QStringLiteral("/proc/net/ipv6_route"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (int lines = 0; lines < 4096 && !file.atEnd(); ++lines) {
        const QList<QByteArray> f = file.readLine(1024).simplified().split(' ');
        if (f.size() < 10)
            continue;
        bool ok = false;
        const uint flags = f[8].toUInt(&ok, 16);
        if (ok && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo" && (flags & 0x1) && !(flags & 0x200))
            return true;
    }
    return false;
}

} // namespace

int PXScanProbes::candidateHostCount(int cap) const
{
    const QList<PXLocalNetwork::IPv4Interface> interfaces = ipv4Interfaces();
    QSet<quint32> own;
    for (const auto &i : interfaces)
        own.insert(i.address);
    // Walk each subnet from its first host upward; a subnet of the same network on two interfaces
    // adds each host once.
    QSet<quint32> hosts;
    for (const auto &i : interfaces) {
        const quint64 count = hostCount(i);
        const quint32 first = (i.address & i.netmask) + 1;
        for (quint64 n = 0; n < count && hosts.size() < cap; ++n) {
            const quint32 address = first + quint32(n);
            if (!own.contains(address))
                hosts.insert(address);
        }
        if (hosts.size() >= cap)
            break;
    }
    return int(qMin<qsizetype>(hosts.size(), cap));
}

bool PXScanProbes::sweepCoversSubnets(int perInterface, int total) const
{
    quint64 sum = 0;
    QSet<QPair<quint32, quint32>> subnets;
    for (const auto &i : ipv4Interfaces()) {
        // Link-local subnets are swept last and only within the budget; they are not the network
        // the user means.
        if ((i.address >> 16) == 0xA9FE)
            continue;
        if (subnets.contains({i.address & i.netmask, i.netmask}))
            continue;
        subnets.insert({i.address & i.netmask, i.netmask});
        const quint64 count = hostCount(i);
        if (count > quint64(perInterface))
            return false;
        sum += count;
    }
    if (sum > quint64(total))
        return false;
    // An up, broadcast-capable IPv4 subnet shorter than /16 is not swept at all.
    for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
        const auto flags = ni.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry &entry : ni.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 first = entry.ip().toIPv4Address() >> 24;
            if (first == 0 || first == 127 || first >= 224 || first == 169)
                continue;
            if (entry.prefixLength() >= 0 && entry.prefixLength() < 16)
                return false;
        }
    }
    return true;
}

bool PXScanProbes::hasDefaultRoute() const
{
    return ipv4DefaultRoute() || ipv6DefaultRoute();
}
