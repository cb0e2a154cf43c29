#pragma once

#include <QString>
#include <QtGlobal>

// An inclusive range of port numbers; a single port has equal bounds.
struct KnownPortRange {
    qint64 lower = 0;
    qint64 upper = 0;

    bool contains(qint64 port) const { return lower <= port && port <= upper; }
    bool operator==(const KnownPortRange &) const = default;
};

// One row of the known-port table: a port or port range and the service commonly found there.
// The description may be empty.
struct KnownPortEntry {
    KnownPortRange port;
    QString desc;

    bool operator==(const KnownPortEntry &) const = default;
};
