/*
 * Decides whether the machine has a usable default route by asking the kernel for its whole
 * routing table over rtnetlink and scanning the replies. Two sockets work together: the event
 * socket, subscribed to link and route changes, only triggers a new dump, while the dump socket
 * carries the request and its replies. Each dump gets a fresh sequence number, and replies with
 * any other number are ignored. Only one dump runs at a time; changes seen meanwhile set a flag
 * that starts one more when it ends, and a state is emitted only when it differs from the last.
 */
#include "Pexora/probes/PXReachability.h"

#include "Pexora/probes/PXProbesLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t receiveBufferBytes = 32768;

// Returns a nonblocking rtnetlink socket joined to the multicast `groups` (0 for none), or -1 with
// strerror's text in `error` when one is given; the socket is closed again if binding fails.
int openNetlink(unsigned int groups, QString *error)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    sockaddr_nl local{};
    // nl_pid stays 0, so the kernel assigns this socket its own port id.
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// A default route that can carry traffic: no destination prefix, the main table, a unicast
// route, and its link not marked down.
bool isUsableDefaultRoute(const nlmsghdr *header)
{
    if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST || (route->rtm_flags & RTNH_F_LINKDOWN))
        return false;
    if (route->rtm_family != AF_INET && route->rtm_family != AF_INET6)
        return false;
    // rtm_table has only eight bits; a larger table id arrives in an RTA_TABLE attribute, which
    // therefore wins when present.
    quint32 table = route->rtm_table;
    int length = int(RTM_PAYLOAD(header));
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(quint32))
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    }
    // A default route kept in any table other than the main one leaves the result false.
    return table == RT_TABLE_MAIN;
}

} // namespace

PXReachability::PXReachability(QObject *parent)
    : QObject(parent)
{
}

PXReachability::~PXReachability()
{
    stopNotifier();
}

bool PXReachability::startNotifier(QString *error)
{
    if (m_eventSocket >= 0)
        return true;
    m_eventSocket = openNetlink(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE, error);
    if (m_eventSocket < 0)
        return false;
    // Bound to no group, so it receives only the replies to its own requests, never mixed with
    // change notices.
    m_dumpSocket = openNetlink(0, error);
    if (m_dumpSocket < 0) {
        stopNotifier();
        return false;
    }
    m_eventNotifier = new QSocketNotifier(m_eventSocket, QSocketNotifier::Read, this);
    connect(m_eventNotifier, &QSocketNotifier::activated, this, &PXReachability::readEvents);
    m_dumpNotifier = new QSocketNotifier(m_dumpSocket, QSocketNotifier::Read, this);
    connect(m_dumpNotifier, &QSocketNotifier::activated, this, &PXReachability::readDump);
    // Forgetting the last state makes the first dump after a start emit even when it matches what
    // was reported before a stop.
    m_reachable.reset();
    requestDump();
    return true;
}

void PXReachability::stopNotifier()
{
    // The notifiers go before their descriptors close; m_reachable and m_sequence survive a stop.
    delete m_eventNotifier;
    m_eventNotifier = nullptr;
    delete m_dumpNotifier;
    m_dumpNotifier = nullptr;
    if (m_eventSocket >= 0)
        ::close(m_eventSocket);
    if (m_dumpSocket >= 0)
        ::close(m_dumpSocket);
    m_eventSocket = m_dumpSocket = -1;
    m_dumping = m_dumpAgain = false;
}

void PXReachability::readEvents()
{
    // The events only say that something changed; the dump that follows says what holds now.
    // An overflowing queue (ENOBUFS) means the same.
    char buffer[receiveBufferBytes];
    // Reads until the socket is empty; an interrupted call retries, and ENOBUFS, reported when
    // notices were dropped, does not stop the draining.
    for (;;) {
        const ssize_t n = ::recv(m_eventSocket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != ENOBUFS)
            break;
    }
    requestDump();
}

void PXReachability::requestDump()
{
    if (m_dumpSocket < 0)
        return;
    // The running dump may predate the change, so one more is queued to follow it.
    if (m_dumping) {
        m_dumpAgain = true;
        return;
    }
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A new number per request lets readDump tell this dump's replies from those of an abandoned
    // one.
    request.header.nlmsg_seq = ++m_sequence;
    request.route.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_dumpSocket, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0) {
        qCDebug(lcProbes) << "Route dump request failed:" << std::strerror(errno);
        // Nothing is pending after a failed send, so the state waits for the next change notice.
        return;
    }
    m_dumping = true;
    m_sawDefaultRoute = false;
}

void PXReachability::readDump()
{
    alignas(nlmsghdr) char buffer[receiveBufferBytes];
    for (;;) {
        const ssize_t n = ::recv(m_dumpSocket, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN only means all queued replies are read; errors outside a dump are ignored.
            if (errno != EAGAIN && errno != EWOULDBLOCK && m_dumping) {
                // A lost part of the dump: start over rather than report half a table.
                m_dumping = false;
                requestDump();
            }
            return;
        }
        if (n == 0)
            return;
        size_t remaining = size_t(n);
        const char *cursor = buffer;
        while (remaining >= sizeof(nlmsghdr)) {
            const auto *header = reinterpret_cast<const nlmsghdr *>(cursor);
            if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > remaining)
                break;
            if (m_dumping && header->nlmsg_seq == m_sequence) {
                // An NLMSG_ERROR ends the dump like NLMSG_DONE, and the state is reported from the
                // routes seen before it.
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    finishDump();
                    if (m_dumping) // finishDump asked for a new dump; the rest is stale
                        break;
                } else if (isUsableDefaultRoute(header)) {
                    m_sawDefaultRoute = true;
                }
            }
            // Messages are padded to NLMSG_ALIGN, e.g. an nlmsg_len of 61 steps 64 bytes; a step
            // reaching the end means this was the last message.
            const size_t step = NLMSG_ALIGN(header->nlmsg_len);
            if (step >= remaining)
                break;
            cursor += step;
            remaining -= step;
        }
    }
}

void PXReachability::finishDump()
{
    m_dumping = false;
    const bool reachable = m_sawDefaultRoute;
    // Unset before the first report, so the first finished dump always emits; later ones emit only
    // on change, e.g. true, true, false emits true then false.
    if (!m_reachable || *m_reachable != reachable) {
        m_reachable = reachable;
        Q_EMIT reachabilityChanged(reachable);
    }
    if (std::exchange(m_dumpAgain, false))
        requestDump();
}
