/*
 * Computes the secondary button's label font and its appearance for an enabled state and a press
 * amount.
 */
#include "Pexora/ui/PXSecondaryButtonStyle.h"

#include "Pexora/ui/PXTextStyle.h"

QFont PXSecondaryButtonStyle::labelFont()
{
    return PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold);
}

PXSecondaryButtonStyle::Appearance PXSecondaryButtonStyle::appearance(bool enabled, qreal pressAmount)
{
    // Each value is linear in pressAmount: at 0.5 the scale is 1 + (0.98 - 1) × 0.5 = 0.99 and the
    // fill opacity 0.12 + 0.08 × 0.5 = 0.16.
    return {enabled ? 1 : disabledOpacity, 1 + (pressedScale - 1) * pressAmount,
            restFillOpacity + (pressedFillOpacity - restFillOpacity) * pressAmount};
}
