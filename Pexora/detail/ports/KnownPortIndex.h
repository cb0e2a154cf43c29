#pragma once

#include "Pexora/detail/ports/KnownPortEntry.h"

#include <QList>
#include <QMap>

#include <optional>

// The known-port table looked up by port number: every port covered by some entry maps to all
// entries covering it, in table order. The first of them is the port's name, so an earlier entry
// wins over a later, narrower one. A port no entry covers has no key.
class KnownPortIndex
{
public:
    KnownPortIndex() = default;
    explicit KnownPortIndex(const QList<KnownPortEntry> &table);

    // Built once, on first use, from knownPortTable(); safe to call from any thread.
    static const KnownPortIndex &shared();

    // Every entry covering the port, in table order; empty when none does.
    QList<KnownPortEntry> portDescriptions(int port) const;
    // The earliest entry covering the port.
    std::optional<KnownPortEntry> name(int port) const;

    // Every covered port once, ascending.
    QList<int> ports() const;
    // ports() without the given ones, ascending: what an extended scan probes after a quick one.
    QList<int> portsExcluding(const QList<int> &excluded) const;

    const QMap<int, QList<KnownPortEntry>> &portNamesByNumber() const { return m_portNamesByNumber; }

private:
    QMap<int, QList<KnownPortEntry>> m_portNamesByNumber;
};
