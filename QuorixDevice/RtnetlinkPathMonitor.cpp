/*
 * Implements the rtnetlink path monitor. start() runs runMonitor on its own thread, which
 * evaluates the path, delivers the answer if it changed, then blocks until a link or route event
 * arrives, drains the queue and evaluates again. Each evaluation opens a fresh rtnetlink socket
 * and dumps links, then IPv4 and IPv6 routes; when that fails it parses /proc/net/route and
 * ipv6_route instead. The object and its thread share a Context through shared_ptr, so a detached
 * thread keeps its callback, cancel flag and eventfd alive. cancel() sets the flag and writes the
 * eventfd to wake a blocked poll, then joins or detaches.
 */
#include "QuorixDevice/RtnetlinkPathMonitor.h"

#include "QuorixDevice/QuorixDeviceLog.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// State shared by the monitor object and its thread; the eventfd is closed only once both have
// released it.
struct RtnetlinkPathMonitor::Context {
    std::function<void(bool)> onUpdate;
    std::atomic<bool> cancelled{false};
    // Written by cancel() to wake the thread's poll; stays -1 when eventfd failed.
    int wakeFd = -1;

    ~Context()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

namespace {

// A dump datagram larger than this counts as truncated and fails the whole dump.
constexpr size_t receiveBufferBytes = 32768;
constexpr qint64 procFileLimit = 1 << 20;
// A dump that never ends (or a kernel that never answers) must not hold the thread for good.
constexpr int dumpTimeoutSeconds = 2;
// More dump messages than this fail the dump, bounding the work of one evaluation.
constexpr long dumpMessageLimit = 1'000'000;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// With no groups this is a blocking socket for dumps; with groups it joins those multicast groups
// and is non-blocking, so drain() stops once the queue is empty.
int openNetlink(unsigned int groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Receives from the kernel only: a message from another process on the bus is dropped.
ssize_t receiveFromKernel(int fd, char *buffer, size_t size, bool *truncated)
{
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        // MSG_TRUNC makes recvfrom return the datagram's full length, so a value above size shows
        // the buffer was too small.
        const ssize_t received = ::recvfrom(fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr *>(&sender),
                                            &senderLength);
        if (received < 0 && errno == EINTR)
            continue;
        if (received >= 0 && sender.nl_pid != 0)
            continue;
        *truncated = received > ssize_t(size);
        return received;
    }
}

// Sends one dump request and hands every answer message to `each`; false when the dump fails.
template <typename Body, typename Each>
bool dump(int fd, quint32 sequence, quint16 type, const Body &body, Each each)
{
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return false;

    // Each thread reuses one buffer; dumps on a thread run one after another, so they never share
    // it at the same time.
    alignas(nlmsghdr) static thread_local char dumpBuffer[receiveBufferBytes];
    char *buffer = dumpBuffer;
    long messages = 0;
    for (;;) {
        bool truncated = false;
        const ssize_t received = receiveFromKernel(fd, buffer, receiveBufferBytes, &truncated);
        // An empty read, any receive error (including the SO_RCVTIMEO timeout) or a truncated
        // datagram ends the dump as failed.
        if (received <= 0 || truncated)
            return false;
        int length = int(received);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            // Replies to an earlier request still queued on the socket carry another sequence
            // number and are skipped.
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            // An NLMSG_ERROR reply fails the dump whatever error code it carries.
            if (header->nlmsg_type == NLMSG_ERROR || ++messages > dumpMessageLimit)
                return false;
            each(header);
        }
    }
}

// Interfaces that can carry traffic: up, running (carrier and operational state), not loopback.
bool isRunning(unsigned int flags)
{
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

// Whether a route message is a default route out through one of `running`.
bool leadsOut(const nlmsghdr *header, const std::set<int> &running)
{
    // Messages too short to hold an rtmsg, or of another type, are ignored rather than read past
    // their end.
    if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
    if (route->rtm_family != AF_INET && route->rtm_family != AF_INET6)
        return false;
    // A default route has prefix length 0; non-unicast types such as blackhole or unreachable, and
    // routes flagged dead, never count.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST || (route->rtm_flags & RTNH_F_DEAD))
        return false;
    // rtm_table holds only 8 bits; a larger table id arrives in RTA_TABLE, which overrides this
    // value below.
    quint32 table = route->rtm_table;
    std::optional<int> outputInterface;
    bool viaNexthopObject = false;
    bool multipathLeadsOut = false;
    int length = int(RTM_PAYLOAD(header));
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const size_t payload = RTA_PAYLOAD(attribute);
        switch (attribute->rta_type) {
        case RTA_TABLE:
            if (payload >= sizeof(quint32))
                std::memcpy(&table, RTA_DATA(attribute), sizeof table);
            break;
        case RTA_OIF:
            if (payload >= sizeof(int)) {
                int index = 0;
                std::memcpy(&index, RTA_DATA(attribute), sizeof index);
                outputInterface = index;
            }
            break;
        case RTA_NH_ID:
            viaNexthopObject = true;
            break;
        case RTA_MULTIPATH: {
            const auto *data = static_cast<const unsigned char *>(RTA_DATA(attribute));
            size_t offset = 0;
            // Each rtnexthop is checked for a sane length before use, so a malformed entry ends
            // the walk instead of moving the offset out of the attribute.
            while (offset + sizeof(rtnexthop) <= payload) {
                rtnexthop hop;
                std::memcpy(&hop, data + offset, sizeof hop);
                if (hop.rtnh_len < sizeof(rtnexthop) || offset + hop.rtnh_len > payload)
                    break;
                // One live hop through a running link is enough for the whole route to count.
                if (!(hop.rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) && running.count(hop.rtnh_ifindex))
                    multipathLeadsOut = true;
                offset += RTNH_ALIGN(hop.rtnh_len);
            }
            break;
        }
        default:
            break;
        }
    }
    // Routes in the local table describe this host's own addresses, not a way out.
    if (table == RT_TABLE_LOCAL)
        return false;
    // An explicit output interface decides on its own, even when nexthop or multipath attributes
    // are also present.
    if (outputInterface)
        return running.count(*outputInterface) > 0;
    // A shared nexthop object names its link elsewhere; any running link may carry it.
    if (viaNexthopObject)
        return !running.empty();
    return multipathLeadsOut;
}

// The answer from the kernel's tables; none when rtnetlink cannot be asked.
std::optional<bool> usableByNetlink()
{
    // A fresh socket per evaluation keeps dump replies apart from the event socket's multicast
    // traffic.
    const FileDescriptor fd(openNetlink(0));
    if (fd.get() < 0)
        return std::nullopt;
    timeval timeout{dumpTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // Per-thread counter, so each request carries a new sequence number that replies are matched
    // against.
    static thread_local quint32 sequence = 0;
    std::set<int> running;
    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    // Links go first because the route check needs the set of running interface indexes; e.g. eth0
    // (index 2) up and running plus lo (index 1) gives the set {2}.
    const bool linksRead = dump(fd.get(), ++sequence, RTM_GETLINK, linkRequest, [&](const nlmsghdr *header) {
        if (header->nlmsg_type != RTM_NEWLINK || header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        const auto *link = static_cast<const ifinfomsg *>(NLMSG_DATA(header));
        if (isRunning(link->ifi_flags))
            running.insert(link->ifi_index);
    });
    if (!linksRead)
        return std::nullopt;

    bool usable = false;
    // Both families are always dumped, so a failing IPv6 dump makes the whole answer unknown even
    // after a usable IPv4 route was seen.
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        rtmsg routeRequest{};
        routeRequest.rtm_family = family;
        const bool routesRead = dump(fd.get(), ++sequence, RTM_GETROUTE, routeRequest, [&](const nlmsghdr *header) {
            if (leadsOut(header, running))
                usable = true;
        });
        if (!routesRead)
            return std::nullopt;
    }
    return usable;
}

// Running state of a named interface without rtnetlink; true when it cannot be asked at all.
bool interfaceRunning(const QByteArray &name)
{
    // A name must leave room for the terminating NUL in ifr_name; the zeroed request keeps the
    // copy terminated.
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return false;
    const FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return true;
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
    // A missing interface (ENODEV, ENXIO) is not running; any other ioctl error leaves it counted
    // as running.
    if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) < 0)
        return errno != ENODEV && errno != ENXIO;
    // ifr_flags is a short; masking keeps its 16 bits without sign extension into higher IFF_
    // bits.
    return isRunning(unsigned(request.ifr_flags) & 0xffffu);
}

std::optional<QByteArray> readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Returns empty only when the file cannot be opened; read errors yield an empty array, which
    // parses as no default route.
    return file.read(procFileLimit);
}

bool hexValue(const QByteArray &text, quint32 *value)
{
    bool ok = false;
    *value = text.toUInt(&ok, 16);
    return ok;
}

bool ipv4DefaultRoute(const QByteArray &table)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        quint32 destination = 0, flags = 0, mask = 0;
        if (!hexValue(fields.at(1), &destination) || !hexValue(fields.at(3), &flags) || !hexValue(fields.at(7), &mask))
            continue;
        if (destination == 0 && mask == 0 && (flags & RTF_UP) && !(flags & RTF_REJECT) && interfaceRunning(fields.at(0)))
            return true;
    }
    return false;
}

bool ipv6DefaultRoute(const QByteArray &table)
{
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10)
            continue;
        quint32 prefixLength = 0, flags = 0;
        // This file has no header line; field 0 is the destination as 32 hex digits and must be
        // all zeros (::), field 1 the prefix length, field 8 the flags, field 9 the interface
        // name.
        if (fields.at(0) != QByteArray(32, '0') || !hexValue(fields.at(1), &prefixLength) || !hexValue(fields.at(8), &flags))
            continue;
        if (prefixLength == 0 && (flags & RTF_UP) && !(flags & RTF_REJECT) && interfaceRunning(fields.at(9)))
            return true;
    }
    return false;
}

// Takes every queued event, whatever it says: the tables are read afresh afterwards. An overrun
// (ENOBUFS) lost some events, which the fresh read makes up for.
void drain(int fd)
{
    alignas(nlmsghdr) static thread_local char buffer[receiveBufferBytes];
    for (;;) {
        bool truncated = false;
        // Cleared first so an ENOBUFS left over from an earlier call cannot keep the loop going.
        errno = 0;
        const ssize_t received = receiveFromKernel(fd, buffer, sizeof buffer, &truncated);
        // Stops once the non-blocking socket is empty (EAGAIN), on any other error, or on an empty
        // read; only an overrun keeps draining.
        if (received <= 0 && errno != ENOBUFS)
            return;
    }
}

void runMonitor(const std::shared_ptr<RtnetlinkPathMonitor::Context> &context, const RtnetlinkPathMonitor::Options &options)
{
    ::pthread_setname_np(::pthread_self(), "network-path");

    // Empty before the first delivery, so the first evaluation is always delivered unless
    // cancelled.
    std::optional<bool> last;
    const auto deliver = [&](bool usable) {
        if (context->cancelled.load() || last == usable)
            return;
        last = usable;
        context->onUpdate(usable);
    };
    const auto evaluate = [&] {
        // A failed netlink evaluation falls back to /proc for this round only; the next round
        // tries netlink again.
        if (options.useNetlink) {
            if (const std::optional<bool> usable = usableByNetlink())
                return *usable;
        }
        bool readable = false;
        const bool usable = RtnetlinkPathMonitor::defaultRouteInProc(options.procNetDirectory, &readable);
        return usable || !readable;
    };
    // Waits for the wake-up (cancel) or `fd`, whichever comes first; true when `fd` is readable.
    const auto wait = [&](int fd, int timeoutMs) {
        pollfd fds[2] = {{context->wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        // With no event socket only the wake-up slot is polled.
        const int count = fd >= 0 ? 2 : 1;
        // Without a wake-up descriptor, look at the cancel flag now and then.
        if (context->wakeFd < 0)
            timeoutMs = timeoutMs < 0 ? 200 : std::min(timeoutMs, 200);
        const int ready = ::poll(fds, nfds_t(count), timeoutMs);
        // True only when the event socket itself is ready; a wake-up or timeout returns false so
        // the caller rechecks the cancel flag.
        return ready > 0 && count == 2 && (fds[1].revents & (POLLIN | POLLERR));
    };

    const FileDescriptor events(
        options.useNetlink ? openNetlink(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE) : -1);
    if (options.useNetlink && events.get() < 0)
        qCDebug(lcQuorixDevice, "rtnetlink unavailable (%s); checking default routes every %lld ms",
                std::strerror(errno), static_cast<long long>(options.fallbackInterval.count()));

    // The eventfd is never read, so after cancel() every poll returns at once and both loops reach
    // the flag without waiting.
    while (!context->cancelled.load()) {
        deliver(evaluate());
        if (events.get() < 0) {
            wait(-1, int(options.fallbackInterval.count()));
            continue;
        }
        while (!context->cancelled.load() && !wait(events.get(), -1)) {
        }
        drain(events.get());
    }
}

} // namespace

RtnetlinkPathMonitor::RtnetlinkPathMonitor()
    : RtnetlinkPathMonitor(Options())
{
}

RtnetlinkPathMonitor::RtnetlinkPathMonitor(Options options)
    : m_options(std::move(options))
    , m_context(std::make_shared<Context>())
{
    // On failure wakeFd stays -1; cancel then relies on the flag and the thread's 200 ms poll cap.
    m_context->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RtnetlinkPathMonitor::~RtnetlinkPathMonitor()
{
    cancel();
}

void RtnetlinkPathMonitor::start(std::function<void(bool usable)> onUpdate)
{
    // A second start, or a start after cancel, does nothing.
    if (m_started || m_context->cancelled.load())
        return;
    m_started = true;
    m_context->onUpdate = std::move(onUpdate);
    try {
        // The thread gets its own copies of the context pointer and options, so it can outlive
        // this object once detached.
        m_thread = std::thread(runMonitor, m_context, m_options);
    } catch (const std::system_error &error) {
        // No thread for the monitor: say the path is usable rather than keep the client offline.
        qCWarning(lcQuorixDevice, "Network path monitor thread not started: %s", error.what());
        // The only answer then comes once, on the caller's thread.
        m_context->onUpdate(true);
    }
}

void RtnetlinkPathMonitor::cancel()
{
    // Set before the wake-up so the woken thread sees it; the join below waits out an update
    // already past deliver()'s check.
    m_context->cancelled.store(true);
    if (m_context->wakeFd >= 0) {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_context->wakeFd, &one, sizeof one);
    }
    if (!m_thread.joinable())
        return;
    // Joining from the monitor thread itself, i.e. from inside an update, would wait forever.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // the thread holds its context and ends once the update returns
    else
        m_thread.join();
}

bool RtnetlinkPathMonitor::defaultRouteInProc(const QString &procNetDirectory, bool *readable)
{
    // Both files are read even when one alone decides, so readable reports whether either of them
    // could be opened.
    const std::optional<QByteArray> ipv4 = readProcFile(procNetDirectory + QStringLiteral("/route"));
    const std::optional<QByteArray> ipv6 = readProcFile(procNetDirectory + QStringLiteral("/ipv6_route"));
    if (readable)
        *readable = ipv4 || ipv6;
    return (ipv4 && ipv4DefaultRoute(*ipv4)) || (ipv6 && ipv6DefaultRoute(*ipv6));
}
