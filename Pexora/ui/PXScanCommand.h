#pragma once

#include <QString>

#include <functional>

// The scan action that the focused window offers to the Scan menu: the menu's first item runs
// `perform` under `title`; "Show Summary" runs `showSummary` and is disabled when it is empty.
// Recomputed by the window whenever its state changes.
struct PXScanCommand {
    QString title;
    std::function<void()> perform;
    std::function<void()> showSummary;
};
