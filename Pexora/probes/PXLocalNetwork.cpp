/*
 * Reads the machine's interfaces and derives which hosts count as local and which IPv4 addresses a
 * sweep probes. readInterfaces returns an injected source's list when one is set, otherwise
 * getifaddrs with idle bridges marked as without carrier, reused within a thread while an
 * InterfaceReuse scope lives. ipv4Interfaces and multicastInterfaces filter that list. isLocalHost
 * and isLocalAddress test against those IPv4 subnets and the private IPv6 ranges, and
 * hostAddresses and sweep pick targets under per-interface and total limits.
 */
#include "Pexora/probes/PXLocalNetwork.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <bit>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Guards only interfaceSource; a set source replaces the system read for every thread.
QMutex sourceMutex;
PXLocalNetwork::InterfaceSource interfaceSource;

QHostAddress fromSockaddr(const sockaddr *sa)
{
    // Entries with no address, or with a family other than IPv4 or IPv6, become a null
    // QHostAddress that the protocol checks later skip.
    if (!sa)
        return {};
    if (sa->sa_family != AF_INET && sa->sa_family != AF_INET6)
        return {};
    return QHostAddress(sa);
}

// The bridges none of whose ports is up, from one rtnetlink dump of the links. The kernel gives a
// bridge without any port carrier all the same, but nothing can answer behind it. Empty when the
// dump cannot be read.
QSet<QString> idleBridges()
{
    // Any failure before the dump completes returns an empty set, so no bridge loses its carrier
    // flag.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return {};
    struct {
        nlmsghdr header;
        ifinfomsg body;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETLINK;
    // A dump request asks the kernel for every link, answered in a series of messages.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ifi_family = AF_UNSPEC;
    QHash<int, QString> bridges;    // index -> name
    QSet<int> bridgesWithPortUp;
    if (::send(fd, &request, sizeof(request), 0) < 0) {
        ::close(fd);
        return {};
    }
    bool done = false;
    alignas(nlmsghdr) char buffer[32768];
    // A dump of even thousands of links fits in far fewer reads than this.
    for (int reads = 0; !done && reads < 4096; ++reads) {
        // A read error or an empty read stops reading and leaves done false.
        const ssize_t length = ::recv(fd, buffer, sizeof(buffer), 0);
        if (length <= 0)
            break;
        int left = int(length);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            // Messages too short to hold the link header are skipped rather than read past their
            // end.
            if (message->nlmsg_type != RTM_NEWLINK || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                continue;
            const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(message));
            int attributesLeft = int(IFLA_PAYLOAD(message));
            QString name;
            bool isBridge = false;
            int master = 0;
            for (auto *attribute = IFLA_RTA(info); RTA_OK(attribute, attributesLeft);
                 attribute = RTA_NEXT(attribute, attributesLeft)) {
                const int payload = int(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == IFLA_IFNAME) {
                    const auto *text = static_cast<const char *>(RTA_DATA(attribute));
                    // The name's length is bounded by the attribute's payload, so it is never read
                    // beyond the attribute.
                    name = QString::fromLocal8Bit(text, int(qstrnlen(text, uint(payload))));
                } else if (attribute->rta_type == IFLA_MASTER && payload >= int(sizeof(int))) {
                    std::memcpy(&master, RTA_DATA(attribute), sizeof(int));
                } else if (attribute->rta_type == IFLA_LINKINFO) {
                    int nestedLeft = payload;
                    for (auto *nested = static_cast<rtattr *>(RTA_DATA(attribute)); RTA_OK(nested, nestedLeft);
                         nested = RTA_NEXT(nested, nestedLeft)) {
                        // The nested kind string names the link type; "bridge" marks a bridge.
                        if (nested->rta_type == IFLA_INFO_KIND)
                            isBridge = qstrncmp(static_cast<const char *>(RTA_DATA(nested)), "bridge",
                                                uint(RTA_PAYLOAD(nested))) == 0;
                    }
                }
            }
            if (isBridge)
                bridges.insert(info->ifi_index, name);
            // A port with carrier marks its master; masters that are not bridges are never in
            // bridges and so play no part.
            if (master != 0 && (info->ifi_flags & IFF_RUNNING))
                bridgesWithPortUp.insert(master);
        }
    }
    ::close(fd);
    if (!done)
        return {};
    QSet<QString> idle;
    // A bridge is idle when no running port named it as master, which includes a bridge with no
    // ports.
    for (auto it = bridges.cbegin(); it != bridges.cend(); ++it) {
        if (!bridgesWithPortUp.contains(it.key()))
            idle.insert(it.value());
    }
    return idle;
}

std::optional<QList<PXLocalNetwork::RawInterface>> systemInterfaces()
{
    ifaddrs *list = nullptr;
    // A failed getifaddrs gives nullopt, which readInterfaces turns into an empty list.
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    const QSet<QString> idle = idleBridges();
    QList<PXLocalNetwork::RawInterface> result;
    // getifaddrs lists one entry per address, so an interface with several addresses yields
    // several entries with the same name.
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        PXLocalNetwork::RawInterface raw;
        raw.name = QString::fromLocal8Bit(it->ifa_name);
        raw.flags = it->ifa_flags;
        // A bridge whose ports are all down (or that has none) is as good as without carrier.
        if (idle.contains(raw.name))
            raw.flags &= ~unsigned(IFF_RUNNING);
        raw.address = fromSockaddr(it->ifa_addr);
        raw.netmask = fromSockaddr(it->ifa_netmask);
        result.append(raw);
    }
    freeifaddrs(list);
    return result;
}

// The read that InterfaceReuse lets this thread share.
struct InterfaceReuseState {
    // Number of live InterfaceReuse scopes on this thread; reuse applies only while it is above
    // zero.
    int depth = 0;
    // The smallest maxAge among the live scopes.
    std::chrono::milliseconds maxAge{0};
    std::optional<QList<PXLocalNetwork::RawInterface>> list;
    std::chrono::steady_clock::time_point readAt;
};
// Thread-local, so each thread keeps its own cached read and needs no lock.
thread_local InterfaceReuseState interfaceReuse;

std::optional<QList<PXLocalNetwork::RawInterface>> reusedSystemInterfaces()
{
    const auto now = std::chrono::steady_clock::now();
    // Rereads when nothing is cached, when the last read failed, or when it is older than maxAge;
    // with maxAge 500 ms, a call 200 ms after the read reuses it.
    if (!interfaceReuse.list || now - interfaceReuse.readAt > interfaceReuse.maxAge) {
        interfaceReuse.list = systemInterfaces();
        interfaceReuse.readAt = now;
    }
    return interfaceReuse.list;
}

QList<PXLocalNetwork::RawInterface> readInterfaces()
{
    PXLocalNetwork::InterfaceSource source;
    {
        QMutexLocker lock(&sourceMutex);
        // Copied under the mutex and called outside it, so a slow source does not hold up
        // setInterfaceSource or other readers.
        source = interfaceSource;
    }
    std::optional<QList<PXLocalNetwork::RawInterface>> list =
        source ? source() : (interfaceReuse.depth > 0 ? reusedSystemInterfaces() : systemInterfaces());
    return list.value_or(QList<PXLocalNetwork::RawInterface>{});
}

bool hasFlags(unsigned int flags, unsigned int set, unsigned int clear)
{
    return (flags & set) == set && (flags & clear) == 0;
}

quint32 hostCount(const PXLocalNetwork::IPv4Interface &i)
{
    const quint32 network = i.address & i.netmask;
    const quint32 broadcast = i.address | ~i.netmask;
    return broadcast == network ? 0 : broadcast - network - 1;
}

bool isLinkLocal(quint32 address)
{
    return (address >> 16) == ((169u << 8) | 254u);
}

bool isLocalIPv6(const Q_IPV6ADDR &bytes)
{
    if ((bytes[0] & 0xFE) == 0xFC)
        return true; // fc00::/7, unique local
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; // fe80::/10, link-local
}

bool ipv4InScanSubnets(quint32 literal)
{
    const QList<PXLocalNetwork::IPv4Interface> interfaces = PXLocalNetwork::ipv4Interfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [literal](const auto &i) {
        return ((literal ^ i.address) & i.netmask) == 0;
    });
}

QString stripBrackets(QString text)
{
    // Removes every leading and trailing bracket, so "[[fe80::1]]" becomes "fe80::1".
    while (text.startsWith(QLatin1Char('[')) || text.startsWith(QLatin1Char(']')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('[')) || text.endsWith(QLatin1Char(']')))
        text.chop(1);
    return text;
}

} // namespace

void PXLocalNetwork::setInterfaceSource(InterfaceSource source)
{
    QMutexLocker lock(&sourceMutex);
    // A source that tests false restores the system read.
    interfaceSource = std::move(source);
}

PXLocalNetwork::InterfaceReuse::InterfaceReuse(std::chrono::milliseconds maxAge)
{
    // A nested scope may shorten the reuse age but never lengthen it.
    interfaceReuse.maxAge = interfaceReuse.depth == 0 ? maxAge : std::min(interfaceReuse.maxAge, maxAge);
    ++interfaceReuse.depth;
}

PXLocalNetwork::InterfaceReuse::~InterfaceReuse()
{
    // Only the outermost scope's end discards the cached list, so the next scope starts with a
    // fresh read.
    if (--interfaceReuse.depth == 0)
        interfaceReuse.list.reset();
}

QList<PXLocalNetwork::IPv4Interface> PXLocalNetwork::ipv4Interfaces()
{
    QList<IPv4Interface> result;
    for (const RawInterface &raw : readInterfaces()) {
        // Without carrier (IFF_RUNNING clear; also a bridge none of whose ports is up) nothing
        // answers, and a point-to-point tunnel (a VPN) is not the network the user is on.
        if (!hasFlags(raw.flags, IFF_UP | IFF_BROADCAST | IFF_RUNNING, IFF_LOOPBACK | IFF_POINTOPOINT))
            continue;
        if (raw.address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (raw.netmask.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const quint32 address = raw.address.toIPv4Address();
        const quint32 netmask = raw.netmask.toIPv4Address();
        const quint32 firstOctet = address >> 24;
        if (firstOctet == 0 || firstOctet == 127 || address >= 0xE0000000u)
            continue;
        // Masks with fewer than 16 one bits, that is subnets larger than a /16, are not swept.
        if (std::popcount(netmask) < 16)
            continue;
        IPv4Interface entry{raw.name, address, netmask};
        // Entries equal to one already kept are dropped.
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

QStringList PXLocalNetwork::multicastInterfaces()
{
    QStringList names;
    for (const RawInterface &raw : readInterfaces()) {
        // Unlike the IPv4 list, broadcast is not required but multicast is, and an IPv6 address
        // also qualifies; names come out unique and sorted.
        if (!hasFlags(raw.flags, IFF_UP | IFF_RUNNING | IFF_MULTICAST, IFF_LOOPBACK | IFF_POINTOPOINT))
            continue;
        const auto protocol = raw.address.protocol();
        if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol)
            continue;
        if (!names.contains(raw.name))
            names.append(raw.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool PXLocalNetwork::isLocalHost(const QString &hostText)
{
    const QString host = stripBrackets(hostText);
    const QString lower = host.toLower();
    // Neither the empty text nor localhost names a machine of the local network, and a loopback
    // target would let a device's redirect or announcement reach this computer's own services.
    if (host.isEmpty() || lower == QLatin1String("localhost") || lower == QLatin1String("localhost."))
        return false;
    // Any .local name passes here without looking at where it resolves; PXLocalConnection then
    // filters the resolved addresses.
    if (lower.endsWith(QLatin1String(".local")) || lower.endsWith(QLatin1String(".local.")))
        return true;
    // A single label without dots or colons, such as "printer", counts as local.
    if (!host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
        return true;

    QHostAddress v4;
    if (!host.contains(QLatin1Char(':')) && v4.setAddress(host) && v4.protocol() == QAbstractSocket::IPv4Protocol)
        return ipv4InScanSubnets(v4.toIPv4Address());

    // The zone after '%' is dropped, so "fe80::1%eth0" is tested as fe80::1; a dotted name such as
    // a public domain falls through to false.
    const QString withoutZone = host.section(QLatin1Char('%'), 0, 0);
    QHostAddress v6;
    if (withoutZone.contains(QLatin1Char(':')) && v6.setAddress(withoutZone)
        && v6.protocol() == QAbstractSocket::IPv6Protocol)
        return isLocalIPv6(v6.toIPv6Address());
    return false;
}

bool PXLocalNetwork::isLocalAddress(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return ipv4InScanSubnets(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isLocalIPv6(address.toIPv6Address());
    default:
        return false;
    }
}

QList<quint32> PXLocalNetwork::hostAddresses(quint32 address, quint32 netmask, int limit)
{
    const quint32 network = address & netmask;
    const quint32 broadcast = address | ~netmask;
    // A /31 or /32 has no host between network and broadcast, and a limit below 1 asks for
    // nothing.
    if (broadcast - network < 2 || limit < 1)
        return {};
    const quint32 firstHost = network + 1;
    const quint32 lastHost = broadcast - 1;
    const quint32 count = broadcast - network - 1;

    QList<quint32> result;
    // When the limit covers the whole subnet every host is returned in order: a /24 with limit 300
    // gives .1 to .254.
    if (quint64(limit) >= count) {
        result.reserve(int(count));
        for (quint64 a = firstHost; a <= lastHost; ++a)
            result.append(quint32(a));
        return result;
    }

    // An insertion-ordered set: the order in which candidates are gathered decides which
    // survive when the own /24 and the first hosts alone exceed the limit.
    QSet<quint32> seen;
    auto add = [&](quint32 a) {
        if (!seen.contains(a)) {
            seen.insert(a);
            result.append(a);
        }
    };
    const quint32 ownStart = std::max(address & 0xFFFFFF00u, firstHost);
    const quint32 ownEnd = std::min(ownStart | 0xFFu, lastHost);
    for (quint64 a = ownStart; a <= ownEnd; ++a)
        add(quint32(a));
    // Then the subnet's first 32 hosts; add skips any already gathered from the own /24.
    const quint32 firstEnd = std::min(network + 32, lastHost);
    for (quint64 a = network + 1; a <= firstEnd; ++a)
        add(quint32(a));
    if (result.size() < limit) {
        const quint64 remaining = quint64(limit - result.size());
        const quint64 span = lastHost - firstHost;
        for (quint64 l = 0; l < remaining; ++l)
            add(quint32(firstHost + (l * span) / remaining));
    }
    // Spread points that landed on hosts already taken leave gaps, filled here from the start of
    // the subnet.
    for (quint64 a = firstHost; result.size() < limit && a <= lastHost; ++a)
        add(quint32(a));
    if (result.size() > limit)
        result.resize(limit);
    return result;
}

QStringList PXLocalNetwork::scanTargets(int perInterface, int total)
{
    return sweep(perInterface, total, nullptr);
}

QList<PXLocalNetwork::SweepShare> PXLocalNetwork::sweepShares(int perInterface, int total)
{
    QList<SweepShare> shares;
    sweep(perInterface, total, &shares);
    return shares;
}

QStringList PXLocalNetwork::sweep(int perInterface, int total, QList<SweepShare> *shares)
{
    QList<IPv4Interface> interfaces = ipv4Interfaces();
    // Routable subnets come before link-local ones, and within each group smaller subnets first,
    // so the total budget reaches them before larger ones.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const IPv4Interface &x, const IPv4Interface &y) {
        const bool xl = isLinkLocal(x.address);
        const bool yl = isLinkLocal(y.address);
        if (xl != yl)
            return !xl;
        return hostCount(x) < hostCount(y);
    });

    QSet<quint32> targets;
    for (const IPv4Interface &i : interfaces) {
        // Each interface gets the smaller of perInterface and what total still leaves, never below
        // 0; with total 512 and perInterface 256, a /24 first adds 253 targets and a following /16
        // is still allowed 256.
        const int limit = std::max(std::min(total - int(targets.size()), perInterface), 0);
        if (shares)
            shares->append({i, hostCount(i), limit});
        if (limit == 0)
            continue;
        for (quint32 a : hostAddresses(i.address, i.netmask, limit)) {
            // The own address is never a target, and the set merges addresses from overlapping
            // subnets.
            if (a != i.address)
                targets.insert(a);
        }
    }
    QList<quint32> sorted(targets.begin(), targets.end());
    std::sort(sorted.begin(), sorted.end());
    // Targets come out in ascending numeric order, and a negative total leaves none.
    if (sorted.size() > total)
        sorted.resize(std::max(total, 0));
    QStringList texts;
    texts.reserve(sorted.size());
    for (quint32 a : sorted)
        texts.append(dottedQuad(a));
    return texts;
}

QString PXLocalNetwork::dottedQuad(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}
