#include "Pexora/detail/ports/KnownPortTable.h"

#include "Pexora/detail/ports/KnownPortRows.h"

#include <atomic>

namespace {

std::atomic<int> sharedBuilds{0};

} // namespace

QList<KnownPortEntry> makeKnownPortTable()
{
    const std::span<const KnownPortRow> rows = knownPortRows();
    QList<KnownPortEntry> table;
    table.reserve(qsizetype(rows.size()));
    for (const KnownPortRow &row : rows)
        table.append(KnownPortEntry{{row.lower, row.upper}, QString::fromUtf8(row.desc)});
    return table;
}

const QList<KnownPortEntry> &knownPortTable()
{
    // A function-local static is initialised exactly once even when several threads arrive at
    // once; the others block until it is done. No lock is needed afterwards: the list is const.
    static const QList<KnownPortEntry> table = [] {
        sharedBuilds.fetch_add(1, std::memory_order_relaxed);
        return makeKnownPortTable();
    }();
    return table;
}

int knownPortTableBuildCount()
{
    return sharedBuilds.load(std::memory_order_relaxed);
}
