#pragma once

#include "Pexora/engine/PXScannerItemType.h"
#include "Pexora/engine/PXScannerRow.h"

#include <QList>

// One section of the device list: the attached cameras or the network devices.
struct PXScannerSection {
    PXScannerItemType id = PXScannerItemType::device;
    QList<PXScannerRow> rows;

    friend bool operator==(const PXScannerSection &, const PXScannerSection &) = default;
};
