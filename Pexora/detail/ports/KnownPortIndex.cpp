/*
 * Expands the range table into a per-port map once, then answers every lookup from that map.
 * Entries are appended in table order, so each port's list keeps that order and its first entry is
 * the port's name.
 */
#include "Pexora/detail/ports/KnownPortIndex.h"

#include "Pexora/detail/ports/KnownPortTable.h"

#include <QSet>

#include <algorithm>

namespace {

// Ports are 16-bit; bounds outside that would only make the expansion loop endless or overflow.
constexpr qint64 lowestPort = 0;
constexpr qint64 highestPort = 65535;

} // namespace

KnownPortIndex::KnownPortIndex(const QList<KnownPortEntry> &table)
{
    for (const KnownPortEntry &entry : table) {
        // Bounds are clamped to 0..65535: an entry for 65530-70000 fills only 65530-65535, and an
        // entry whose lower bound exceeds its upper adds nothing.
        const qint64 lower = std::max(entry.port.lower, lowestPort);
        const qint64 upper = std::min(entry.port.upper, highestPort);
        for (qint64 port = lower; port <= upper; ++port)
            m_portNamesByNumber[int(port)].append(entry);
    }
}

const KnownPortIndex &KnownPortIndex::shared()
{
    static const KnownPortIndex index(knownPortTable());
    return index;
}

QList<KnownPortEntry> KnownPortIndex::portDescriptions(int port) const
{
    return m_portNamesByNumber.value(port);
}

std::optional<KnownPortEntry> KnownPortIndex::name(int port) const
{
    const auto it = m_portNamesByNumber.constFind(port);
    if (it == m_portNamesByNumber.constEnd() || it->isEmpty())
        return std::nullopt;
    return it->constFirst();
}

QList<int> KnownPortIndex::ports() const
{
    return m_portNamesByNumber.keys();
}

QList<int> KnownPortIndex::portsExcluding(const QList<int> &excluded) const
{
    // A set makes each exclusion check a constant-time lookup; duplicates in excluded are harmless
    // and ports not in the map are ignored.
    const QSet<int> skip(excluded.cbegin(), excluded.cend());
    QList<int> result;
    result.reserve(m_portNamesByNumber.size());
    for (auto it = m_portNamesByNumber.keyBegin(); it != m_portNamesByNumber.keyEnd(); ++it) {
        if (!skip.contains(*it))
            result.append(*it);
    }
    return result;
}
