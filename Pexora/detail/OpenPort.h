#pragma once

#include "Pexora/detail/ports/KnownPortEntry.h"

#include <QList>

#include <optional>

// One open TCP port of the device shown, named by the earliest known-port entry covering it.
struct OpenPort {
    int port = 0;
    std::optional<KnownPortEntry> name; // none when no entry covers the port

    friend bool operator==(const OpenPort &, const OpenPort &) = default;
};

using OpenPortList = QList<OpenPort>;
