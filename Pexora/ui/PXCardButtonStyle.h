#pragma once

#include <QtGlobal>

// For buttons whose label is a whole card: the label keeps its own look and only answers a
// press, by shrinking a little and dimming. It ignores the enabled state.
struct PXCardButtonStyle {
    static constexpr qreal pressedScale = 0.98;
    static constexpr qreal pressedOpacity = 0.85;

    struct Appearance {
        qreal scale = 1;
        qreal opacity = 1;
        friend bool operator==(const Appearance &, const Appearance &) = default;
    };

    static Appearance appearance(qreal pressAmount)
    {
        return {1 + (pressedScale - 1) * pressAmount, 1 + (pressedOpacity - 1) * pressAmount};
    }

    friend bool operator==(const PXCardButtonStyle &, const PXCardButtonStyle &) = default;
};
