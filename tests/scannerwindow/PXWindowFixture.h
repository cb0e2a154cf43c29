#pragma once

#include "Pexora/engine/PXScannerPresentation.h"
#include "Pexora/engine/PXScannerRow.h"

#include "PXFakeItem.h"

#include <QUuid>

#include <memory>

// Hand-made items and snapshots for feeding a view model directly.
namespace PXWindowFixture {

inline PXScannerItemPtr item(const QString &id, PXDeviceClassification classification = PXDeviceClassification::unknown,
                             int confidence = 0, const QString &name = QString())
{
    const QString shown = name.isEmpty() ? id : name;
    return PXFake(PXScannerItemType::device, id).name(shown).addrs({shown}).verdict(classification, confidence);
}

// One section of device rows made from `items`, with the device status and counts given.
inline PXScannerPresentation snapshot(const QUuid &scanID, const QList<PXScannerItemPtr> &items, PXScanStatus device,
                                      qint64 cameras = 0, qint64 possible = 0, qint64 other = 0, bool incomplete = false)
{
    PXScannerPresentation p;
    p.scanID = scanID;
    PXScannerSection section{PXScannerItemType::device, {}};
    for (const PXScannerItemPtr &i : items) {
        section.rows.append(PXScannerRow(*i));
        p.itemsByID.insert(i->id(), i);
    }
    if (!section.rows.isEmpty())
        p.sections.append(section);
    p.statusByType.insert(PXScannerItemType::device, device);
    p.cameras = cameras;
    p.possible = possible;
    p.other = other;
    p.scanIncomplete = incomplete;
    return p;
}

} // namespace PXWindowFixture
