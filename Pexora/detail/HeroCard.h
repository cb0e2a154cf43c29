#pragma once

#include "Pexora/engine/PXDeviceClassification.h"
#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/ui/PXCardBackground.h"

#include <QString>

class PXFittedText;

// The head of the detail screen: the device's badge, name, address and vendor, its confidence
// gauge, and the verdict with one sentence on what it means.
class HeroCard : public PXCardBackground
{
    Q_OBJECT

public:
    explicit HeroCard(const PXScannerItem &item, QWidget *parent = nullptr);

    // What the verdict says, for each classification.
    static QString verdictSentence(PXDeviceClassification classification);

    // The texts under the name: the address when it differs from the name, the vendor when it
    // is not empty (each none otherwise).
    static std::optional<QString> addressLine(const PXScannerItem &item);
    static std::optional<QString> vendorLine(const PXScannerItem &item);
    // The gauge is shown from a confidence of 1.
    static bool showsGauge(const PXScannerItem &item) { return item.confidence() >= 1; }
};
