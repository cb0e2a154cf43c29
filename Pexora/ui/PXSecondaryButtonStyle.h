/*
 * Describes a secondary button's look as a value: a tint plus fixed metrics and opacities.
 * appearance() blends the rest and pressed values by a press amount, where 0 is at rest and 1 is
 * fully pressed.
 */
#pragma once

#include <QColor>
#include <QFont>

// A lesser action: a full-width capsule tinted with `tint`, its label in the tint.
struct PXSecondaryButtonStyle {
    QColor tint;

    static constexpr qreal minHeight = 46;
    static constexpr qreal horizontalPadding = 16;
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal pressedScale = 0.98;
    static constexpr qreal restFillOpacity = 0.12;
    static constexpr qreal pressedFillOpacity = 0.2;
    static constexpr qreal strokeOpacity = 0.3;

    // The defaults equal the result of appearance(true, 0), the enabled, unpressed look.
    struct Appearance {
        qreal opacity = 1;
        qreal scale = 1;
        qreal fillOpacity = restFillOpacity;
        friend bool operator==(const Appearance &, const Appearance &) = default;
    };

    static QFont labelFont();
    static Appearance appearance(bool enabled, qreal pressAmount);

    // The defaulted equality compares only tint, the sole non-static member.
    friend bool operator==(const PXSecondaryButtonStyle &, const PXSecondaryButtonStyle &) = default;
};
