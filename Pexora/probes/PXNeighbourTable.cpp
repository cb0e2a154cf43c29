/*
 * Reads the kernel's IPv4 neighbour table over rtnetlink and parses neighbour messages, whether
 * from a full dump that read() requests or from datagrams that a caller such as PXNeighbourMonitor
 * hands to parse(). receive() wraps recvmsg and reports the byte count or errno, whether the
 * kernel sent the datagram and whether it was cut. parse() walks the netlink messages in an
 * aligned copy and passes each neighbour message to parseNeighbour, which files it as a resolved
 * entry or a gone address. read() opens a blocking socket for each call, sends one dump request
 * and gathers entries until NLMSG_DONE; an error, a cut datagram or an oversized dump voids the
 * whole result.
 */
#include "Pexora/probes/PXNeighbourTable.h"

#include "Pexora/probes/PXProbesLog.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A dump of a very large table still fits many times over; anything beyond is not a table.
constexpr qsizetype maxDumpBytes = 32 * 1024 * 1024;
// A dump datagram larger than this arrives cut, which makes read() fail.
constexpr int receiveBufferBytes = 64 * 1024;
constexpr int receiveTimeoutMs = 2000;

QString hardwareText(const unsigned char *bytes, int length)
{
    // Each byte becomes two lower-case hex digits joined by ':', so bytes 0x0a 0xff give "0a:ff".
    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            text.append(QLatin1Char(':'));
        text.append(QLatin1Char(digits[bytes[i] >> 4]));
        text.append(QLatin1Char(digits[bytes[i] & 0xF]));
    }
    return text;
}

// One neighbour message into `parsed`: a resolved IPv4 entry into its entries, a deleted or
// unresolved one into its gone list.
void parseNeighbour(const nlmsghdr *message, PXNeighbourTable::Parsed &parsed)
{
    // A message too short to hold an ndmsg is skipped before any of its fields are read.
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return;
    const auto *neighbour = static_cast<const ndmsg *>(NLMSG_DATA(message));
    if (neighbour->ndm_family != AF_INET)
        return;

    const unsigned char *address = nullptr;
    const unsigned char *hardware = nullptr;
    int hardwareLength = 0;
    // Signed, so RTA_NEXT stepping past the end leaves a negative rest that RTA_OK rejects.
    int remaining = int(message->nlmsg_len) - int(NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto *attribute = reinterpret_cast<const rtattr *>(reinterpret_cast<const char *>(neighbour)
                                                            + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        const int payload = int(RTA_PAYLOAD(attribute));
        switch (attribute->rta_type) {
        case NDA_DST:
            // A destination of any other size is ignored, which drops the message below; a later
            // attribute of the same type overrides an earlier one.
            if (payload == 4)
                address = static_cast<const unsigned char *>(RTA_DATA(attribute));
            break;
        case NDA_LLADDR:
            hardware = static_cast<const unsigned char *>(RTA_DATA(attribute));
            hardwareLength = payload;
            break;
        default:
            break;
        }
    }
    char text[INET_ADDRSTRLEN] = {};
    // Without a destination the message is ignored outright, deletions included.
    if (!address || !inet_ntop(AF_INET, address, text, sizeof(text)))
        return;
    // Deletions and INCOMPLETE or FAILED states count as gone whether or not a hardware address
    // came along; every other state needs one to become an entry.
    if (message->nlmsg_type == RTM_DELNEIGH || (neighbour->ndm_state & (NUD_INCOMPLETE | NUD_FAILED))) {
        parsed.gone.append(QString::fromLatin1(text));
        return;
    }
    // Without a hardware address the neighbour is not resolved yet.
    if (!hardware || hardwareLength <= 0)
        return;
    if (hardwareLength > PXNeighbourTable::maxHardwareLength) {
        qCDebug(lcProbes) << "Neighbour table: link-layer address of" << hardwareLength << "bytes dropped";
        return;
    }
    parsed.entries.append({QString::fromLatin1(text), hardwareText(hardware, hardwareLength), neighbour->ndm_ifindex});
}

} // namespace

PXNeighbourTable::Parsed PXNeighbourTable::parse(QByteArrayView buffer)
{
    Parsed parsed;
    // An empty or oversized buffer yields a default Parsed: no entries, and neither done nor error
    // set.
    if (buffer.size() <= 0 || buffer.size() > maxDumpBytes)
        return parsed;
    // The netlink macros read headers in place; a copy gives them the alignment they assume,
    // whatever buffer the caller holds.
    std::vector<quint32> aligned((size_t(buffer.size()) + 3) / 4);
    // Up to three bytes at the end of the last word stay zero and lie beyond `remaining`.
    std::memcpy(aligned.data(), buffer.data(), size_t(buffer.size()));

    // The remaining length stays signed: NLMSG_NEXT may step past the end, and NLMSG_OK must then
    // see a negative rest rather than a wrapped one. The macro compares it with the unsigned
    // message length only after testing that it is positive.
    int remaining = int(buffer.size());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    for (auto *message = reinterpret_cast<const nlmsghdr *>(aligned.data()); NLMSG_OK(message, remaining);
         message = NLMSG_NEXT(message, remaining)) {
        // DONE and ERROR end the walk at once; any messages after them in the buffer are not read.
        switch (message->nlmsg_type) {
        case NLMSG_DONE:
            parsed.done = true;
            return parsed;
        case NLMSG_ERROR:
            // Any NLMSG_ERROR sets error, whatever code it carries.
            parsed.error = true;
            return parsed;
        case RTM_NEWNEIGH:
        case RTM_DELNEIGH:
            parseNeighbour(message, parsed);
            break;
        default:
            break;
        }
    }
#pragma GCC diagnostic pop
    return parsed;
}

PXNeighbourTable::Datagram PXNeighbourTable::receive(int fd, char *buffer, size_t capacity, int flags)
{
    sockaddr_nl from{};
    iovec io{buffer, capacity};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof(from);
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    Datagram datagram;
    datagram.size = long(::recvmsg(fd, &header, flags));
    if (datagram.size < 0) {
        datagram.error = errno;
        return datagram;
    }
    // A sender port id of 0 is the kernel; any other sender is a user-space process.
    datagram.fromKernel = from.nl_pid == 0;
    // MSG_TRUNC in msg_flags means the datagram was longer than capacity and only its start was
    // kept.
    datagram.truncated = (header.msg_flags & MSG_TRUNC) != 0;
    return datagram;
}

std::optional<QList<PXNeighbourTable::Entry>> PXNeighbourTable::read()
{
    // Without SOCK_NONBLOCK, each recvmsg below waits until data arrives or the timeout passes.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        qCDebug(lcProbes) << "Neighbour table: no netlink socket:" << strerror(errno);
        return std::nullopt;
    }
    // Closes the socket on every return path of read().
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // The kernel answers a dump at once; the limit only guards against a wedged socket.
    timeval timeout{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    // A zero port id in the destination addresses the kernel.
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel))
        < 0) {
        qCDebug(lcProbes) << "Neighbour table: dump request failed:" << strerror(errno);
        return std::nullopt;
    }

    QList<Entry> entries;
    std::vector<char> buffer(receiveBufferBytes);
    qsizetype total = 0;
    for (;;) {
        const Datagram datagram = receive(fd, buffer.data(), buffer.size(), 0);
        if (datagram.size < 0 && datagram.error == EINTR)
            continue;
        // A timeout, a closed socket or any other error abandons the dump instead of returning a
        // partial table.
        if (datagram.size <= 0) {
            qCDebug(lcProbes) << "Neighbour table: dump ended early:" << strerror(datagram.error);
            return std::nullopt;
        }
        if (datagram.truncated)
            return std::nullopt;
        // Datagrams from other senders are skipped and do not count toward the size limit.
        if (!datagram.fromKernel)
            continue;
        const qsizetype received = datagram.size;
        total += received;
        if (total > maxDumpBytes)
            return std::nullopt;
        Parsed part = parse(QByteArrayView(buffer.data(), received));
        // Gone addresses from the dump are dropped, since read() returns resolved entries only;
        // entries gathered before an error are discarded along with the rest.
        entries += part.entries;
        if (part.error)
            return std::nullopt;
        // The list returned may be empty when the table holds no resolved entries.
        if (part.done)
            return entries;
    }
}
