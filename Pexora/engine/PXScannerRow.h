#pragma once

#include "Pexora/engine/PXDeviceClassification.h"

#include <QString>

#include <optional>

class PXScannerItem;

// One row of the device list, as the window shows it. A value made from an item; the window reads
// nothing else of the item until the row is selected.
struct PXScannerRow {
    enum class Action {
        none,   // the row leads nowhere
        detail, // the row opens the detail screen of its item
    };

    QString id;
    QString name;
    QString description;
    std::optional<QString> assessment; // e.g. "Likely Camera · 85%"; absent for placeholders
    PXDeviceClassification classification = PXDeviceClassification::unknown;
    int confidence = 0;
    QString symbol; // a system symbol name, e.g. "video.fill"
    Action action = Action::none;
    bool isPlaceholder = false;

    PXScannerRow() = default;
    explicit PXScannerRow(const PXScannerItem &item);

    // The second line of a resolved item: its other addresses, vendor or hardware address.
    static QString rowDescription(const PXScannerItem &item);

    friend bool operator==(const PXScannerRow &, const PXScannerRow &) = default;
};
