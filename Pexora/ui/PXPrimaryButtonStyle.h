#pragma once

#include "Pexora/ui/PXControlSize.h"
#include "Pexora/ui/PXTextStyle.h"

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRectF>

#include <optional>

// The one main action of a screen: a full-width capsule filled with `colors`, a white label,
// and a glow of the last colour under it. Every decision that needs no display is a pure
// function here; PXButton paints from them.
struct PXPrimaryButtonStyle {
    QList<QColor> colors;

    static constexpr qreal horizontalPadding = 20;
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal pressedScale = 0.97;
    static constexpr qreal pressedBrightness = -0.06;
    static constexpr qreal glowOpacity = 0.45;

    struct Metrics {
        bool compact = false;
        qreal minHeight = 56;
        PXTextStyle textStyle = PXTextStyle::headline;
        std::optional<QFont::Weight> weight; // none: the text style's own weight
        qreal shadowRadius = 18;
        qreal shadowOffset = 8;
        friend bool operator==(const Metrics &, const Metrics &) = default;
    };

    struct Appearance {
        qreal opacity = 1;
        qreal scale = 1;
        qreal brightness = 0;
        qreal shadowOpacity = glowOpacity;
        friend bool operator==(const Appearance &, const Appearance &) = default;
    };

    static bool isCompact(PXControlSize size);
    static Metrics metrics(PXControlSize size);
    static QFont labelFont(PXControlSize size);
    // `pressAmount` runs from 0 (released) to 1 (pressed) along the press spring.
    static Appearance appearance(bool enabled, qreal pressAmount);

    // The last colour, or the accent when there are none.
    QColor glowColor() const;
    // Evenly spaced stops from the top-leading to the bottom-trailing corner; none without colours.
    std::optional<QLinearGradient> fill(const QRectF &rect, qreal brightness = 0) const;

    friend bool operator==(const PXPrimaryButtonStyle &, const PXPrimaryButtonStyle &) = default;
};
