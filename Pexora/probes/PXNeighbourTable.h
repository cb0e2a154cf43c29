#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// The kernel's IPv4 neighbour (ARP) table, read through an rtnetlink RTM_GETNEIGH dump. The
// parser is a pure function over the bytes of the dump so that crafted and truncated buffers can
// be fed to it directly.
class PXNeighbourTable
{
public:
    PXNeighbourTable() = delete;

    struct Entry {
        QString address;        // dotted quad
        QString hardware;       // lower-case hex pairs joined by ":"
        int interfaceIndex = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    struct Parsed {
        QList<Entry> entries; // resolved IPv4 neighbours, in table order
        // IPv4 neighbours that are no longer resolved: deleted, or incomplete or failed again.
        // Only the kernel's change notifications mean anything by it.
        QStringList gone;
        bool done = false;    // the dump's closing message was seen
        bool error = false;   // the kernel answered with an error
        friend bool operator==(const Parsed &, const Parsed &) = default;
    };

    // Walks one receive buffer of netlink messages: a dump, or change notifications. Messages and
    // attributes whose lengths do not fit are not read; the walk stops at the first message that
    // runs past the end. Entries that are incomplete, failed, not IPv4, or lack a hardware address
    // are left out of `entries`; deletions and unresolved IPv4 entries go to `gone`.
    static Parsed parse(QByteArrayView buffer);

    // One netlink datagram read from `fd` into `buffer`: its size, or -1 with errno's value.
    struct Datagram {
        long size = -1;
        int error = 0;
        bool fromKernel = false; // sent by the kernel, not by another process
        bool truncated = false;  // longer than the buffer: not to be read at all
    };
    static Datagram receive(int fd, char *buffer, size_t capacity, int flags);

    // Dumps the table; no value when the dump fails.
    static std::optional<QList<Entry>> read();

    // The longest link-layer address taken from the kernel (MAX_ADDR_LEN).
    static constexpr int maxHardwareLength = 32;
};
