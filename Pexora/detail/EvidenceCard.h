#pragma once

#include "Pexora/engine/PXDeviceEvidence.h"
#include "Pexora/ui/PXCardBackground.h"

#include <QColor>
#include <QList>

// The "Evidence" section: each fact behind the verdict with its strength as signal bars.
class EvidenceCard : public PXCardBackground
{
    Q_OBJECT

public:
    EvidenceCard(const QList<PXDeviceEvidence> &evidence, const QColor &tint, QWidget *parent = nullptr);

    // 3 for strong down to 0 for informational.
    static int litBars(PXDeviceEvidence::Strength strength);
    // The card's tint, or the tertiary text colour for informational evidence.
    static QColor strengthColor(PXDeviceEvidence::Strength strength, const QColor &tint);
};
