#pragma once

#include <QtGlobal>

#include <span>

// The raw rows of the known-port table, in the order of KnownPorts.csv. The definition is
// generated at build time from that file.
struct KnownPortRow {
    qint64 lower;
    qint64 upper;
    const char *desc; // UTF-8
};

std::span<const KnownPortRow> knownPortRows();
