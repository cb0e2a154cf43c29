#pragma once

#include "Pexora/engine/PXScanStatus.h"
#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/engine/PXScannerSection.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QUuid>

// One complete snapshot of a scan for the screens. A value: it crosses threads as a whole copy
// (its containers are implicitly shared, its items immutable).
struct PXScannerPresentation {
    QUuid scanID;                                    // receivers drop snapshots of other scans
    QList<PXScannerSection> sections;                // attached (when any), then device (when any)
    QHash<QString, PXScannerItemPtr> itemsByID;      // row id -> the item the row shows
    QMap<PXScannerItemType, PXScanStatus> statusByType;
    qint64 cameras = 0;  // confirmedCamera + likelyCamera records
    qint64 possible = 0; // possibleCamera records
    qint64 other = 0;    // unknown + other records
    // The scan may not have seen the whole network: a core probe could not run, or the scan was
    // stopped before it completed. Only meaningful once the device status is no longer active.
    bool scanIncomplete = false;

    // Items compare by id, like everywhere else.
    friend bool operator==(const PXScannerPresentation &a, const PXScannerPresentation &b)
    {
        if (a.scanID != b.scanID || a.sections != b.sections || a.statusByType != b.statusByType
            || a.cameras != b.cameras || a.possible != b.possible || a.other != b.other
            || a.scanIncomplete != b.scanIncomplete || a.itemsByID.size() != b.itemsByID.size())
            return false;
        for (auto it = a.itemsByID.constBegin(); it != a.itemsByID.constEnd(); ++it) {
            const auto other = b.itemsByID.constFind(it.key());
            if (other == b.itemsByID.constEnd() || !*other || !it.value() || !(**other == *it.value()))
                return false;
        }
        return true;
    }
};

Q_DECLARE_METATYPE(PXScannerPresentation)
