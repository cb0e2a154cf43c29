#pragma once

#include "Pexora/detail/ports/KnownPortEntry.h"

#include <QList>

// The built-in list of known TCP and UDP ports, in its fixed order. Readers must not assume it is
// sorted or that ports are unique: overlapping rows are deliberate and the earliest row covering a
// port names it.
//
// The process-wide table, built by makeKnownPortTable() on first use from any thread; callers
// arriving while it is built wait for it. It never changes afterwards.
const QList<KnownPortEntry> &knownPortTable();

// A fresh copy of the table, built from the constant rows in order.
QList<KnownPortEntry> makeKnownPortTable();

// How many times the process-wide table has been built (0 before first use, 1 after). For tests.
int knownPortTableBuildCount();
