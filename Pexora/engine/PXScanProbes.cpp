#include "Pexora/engine/PXScanProbes.h"

#include "Pexora/engine/PXEngineLog.h"

#include <QFile>
#include <QNetworkInterface>
#include <QSet>

#include <bit>

namespace {

quint64 hostCount(const PXLocalNetwork::IPv4Interface &i)
{
    const quint32 network = i.address & i.netmask;
    const quint32 broadcast = i.address | ~i.netmask;
    return broadcast - network < 2 ? 0 : quint64(broadcast - network - 1);
}

// Names of the interfaces that carry a usable default route, IPv4 (/proc/net/route: "Iface
// Destination Gateway Flags ...", hexadecimal fields) or IPv6 (/proc/net/ipv6_route: "dest plen
// src plen next metric refcnt use flags iface").
QSet<QString> defaultRouteInterfaces()
{
    QSet<QString> names;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        v4.readLine(); // header
        for (int lines = 0; lines < 4096 && !v4.atEnd(); ++lines) {
            const QList<QByteArray> f = v4.readLine(1024).simplified().split(' ');
            if (f.size() < 8)
                continue;
            bool ok = false;
            const uint flags = f[3].toUInt(&ok, 16);
            // RTF_UP, and not RTF_REJECT.
            if (ok && f[1] == "00000000" && f[7] == "00000000" && (flags & 0x1) && !(flags & 0x200))
                names.insert(QString::fromLatin1(f[0]));
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        for (int lines = 0; lines < 4096 && !v6.atEnd(); ++lines) {
            const QList<QByteArray> f = v6.readLine(1024).simplified().split(' ');
            if (f.size() < 10)
                continue;
            bool ok = false;
            const uint flags = f[8].toUInt(&ok, 16);
            if (ok && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo" && (flags & 0x1) && !(flags & 0x200))
                names.insert(QString::fromLatin1(f[9]));
        }
    }
    return names;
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
    // Only the network the user is on counts: the one that carries the default route. Container
    // bridges and other extra subnets are swept as far as the budget allows.
    const QSet<QString> routed = defaultRouteInterfaces();
    QSet<QPair<quint32, quint32>> whole;
    QList<PXLocalNetwork::SweepShare> partial;
    for (const PXLocalNetwork::SweepShare &share : PXLocalNetwork::sweepShares(perInterface, total)) {
        const PXLocalNetwork::IPv4Interface &i = share.interface;
        if (share.whole())
            whole.insert({i.address & i.netmask, i.netmask});
        else
            partial.append(share);
    }
    bool covered = true;
    for (const PXLocalNetwork::SweepShare &share : std::as_const(partial)) {
        const PXLocalNetwork::IPv4Interface &i = share.interface;
        if (whole.contains({i.address & i.netmask, i.netmask}))
            continue;
        const bool mine = routed.contains(i.name);
        qCInfo(lcEngine).noquote() << "Subnet" << PXLocalNetwork::dottedQuad(i.address & i.netmask) + QLatin1Char('/')
                                          + QString::number(std::popcount(i.netmask))
                                   << "on" << i.name << "swept in part:" << share.limit << "of" << share.hosts
                                   << (mine ? "hosts, and it carries the default route" : "hosts");
        covered = covered && !mine;
    }
    // A subnet shorter than /16 is no scan interface at all: it matters only where the default
    // route is.
    for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
        const auto flags = ni.flags();
        if (!routed.contains(ni.name()) || !(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || (flags & QNetworkInterface::IsPointToPoint)
            || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry &entry : ni.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 first = entry.ip().toIPv4Address() >> 24;
            if (first == 0 || first == 127 || first >= 224 || first == 169)
                continue;
            if (entry.prefixLength() >= 0 && entry.prefixLength() < 16) {
                qCInfo(lcEngine) << "The default route's subnet on" << ni.name() << "is too wide to sweep";
                covered = false;
            }
        }
    }
    return covered;
}

bool PXScanProbes::hasDefaultRoute() const
{
    return !defaultRouteInterfaces().isEmpty();
}
