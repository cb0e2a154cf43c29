#include "Pexora/probes/PXNeighbourMonitor.h"

#include "Pexora/probes/PXProbesLog.h"

#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for a few hundred notifications; a sweep's burst of replies rarely waits longer than that.
constexpr int receiveBufferBytes = 256 * 1024;
// One notifier wake-up reads at most this many datagrams, so a flood cannot hold the thread.
constexpr int maxReadsPerWakeUp = 64;
constexpr size_t datagramBytes = 16 * 1024;

} // namespace

PXNeighbourMonitor::PXNeighbourMonitor(QObject *parent)
    : QObject(parent)
{
}

PXNeighbourMonitor::~PXNeighbourMonitor()
{
    close();
}

bool PXNeighbourMonitor::open()
{
    if (m_fd >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        qCDebug(lcProbes) << "Neighbour events: no netlink socket:" << strerror(errno);
        return false;
    }
    const int size = receiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = 1u << (RTNLGRP_NEIGH - 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
        qCDebug(lcProbes) << "Neighbour events: joining the group failed:" << strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PXNeighbourMonitor::drain);
    return true;
}

void PXNeighbourMonitor::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void PXNeighbourMonitor::drain()
{
    // The latest news of each address wins: a neighbour may fail and resolve again within one
    // batch. The kernel sends each change in a datagram of its own, so datagram order is its order.
    QHash<QString, std::optional<PXNeighbourTable::Entry>> latest;
    QStringList order;
    const auto note = [&](const QString &address, std::optional<PXNeighbourTable::Entry> entry) {
        auto it = latest.find(address);
        if (it == latest.end()) {
            latest.insert(address, std::move(entry));
            order.append(address);
        } else {
            *it = std::move(entry);
        }
    };
    bool lost = false;
    std::vector<char> buffer(datagramBytes);
    for (int i = 0; i < maxReadsPerWakeUp && m_fd >= 0; ++i) {
        const PXNeighbourTable::Datagram datagram =
            PXNeighbourTable::receive(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (datagram.size < 0) {
            if (datagram.error == EINTR)
                continue;
            if (datagram.error == ENOBUFS) {
                lost = true;
                continue;
            }
            break; // EAGAIN: nothing more waiting
        }
        if (datagram.size == 0)
            break;
        // Only the kernel speaks for the table; a cut datagram is not read at all.
        if (!datagram.fromKernel || datagram.truncated)
            continue;
        const qsizetype received = datagram.size;
        PXNeighbourTable::Parsed parsed = PXNeighbourTable::parse(QByteArrayView(buffer.data(), received));
        for (const QString &address : std::as_const(parsed.gone))
            note(address, std::nullopt);
        for (const PXNeighbourTable::Entry &entry : std::as_const(parsed.entries))
            note(entry.address, entry);
    }
    QList<PXNeighbourTable::Entry> resolved;
    QStringList gone;
    for (const QString &address : std::as_const(order)) {
        const std::optional<PXNeighbourTable::Entry> &entry = latest.value(address);
        if (entry)
            resolved.append(*entry);
        else
            gone.append(address);
    }
    if (!resolved.isEmpty() || !gone.isEmpty())
        Q_EMIT changed(resolved, gone);
    if (lost)
        Q_EMIT overrun();
}
