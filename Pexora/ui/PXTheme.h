#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <array>
#include <type_traits>

// The fixed palette of every screen. There is no light variant and no user theming: the
// interface is dark only, and screens name these colours instead of stating values.
namespace PXTheme {

inline const QColor accent{60, 203, 255};
inline const QColor sky{55, 185, 255};
inline const QColor blue{42, 92, 255};
inline const QColor amber{255, 154, 46};
inline const QColor textSecondary{166, 181, 209};
inline const QColor textTertiary{103, 121, 159};
inline const QColor cardFill = QColor::fromRgbF(1, 1, 1, 0.045f);
inline const QColor chipFill = QColor::fromRgbF(1, 1, 1, 0.08f);
inline const QColor hairline = QColor::fromRgbF(1, 1, 1, 0.08f);
inline const QColor red{255, 77, 97};
inline const QColor orange{255, 154, 61};
inline const QColor yellow{255, 207, 74};
inline const QColor green{62, 224, 161};
inline const QColor slate{140, 157, 189};
inline const QColor white{255, 255, 255};

// `color` with its opacity multiplied by `factor`.
QColor withOpacity(const QColor &color, qreal factor);
// The same colour at opacity 0: the end of every fade to clear, so that interpolation never
// passes through black.
QColor clearOf(const QColor &color);
// Every RGB component shifted by `delta` (-1...1) and clamped; how a pressed button darkens.
QColor withBrightness(const QColor &color, qreal delta);

// sky at 0 to blue at 1, from the top-leading to the bottom-trailing corner of `rect`.
QLinearGradient brandGradient(const QRectF &rect);

// Tints of the five device classifications, in their declaration order: confirmedCamera,
// likelyCamera, possibleCamera, unknown, other.
inline const std::array<QColor, 5> classificationTints = {red, orange, yellow, slate, green};
QColor classificationTint(int classificationIndex);

// Takes the scan engine's classification enumeration, whose cases are declared in the order above.
template <typename Classification>
    requires std::is_enum_v<Classification>
QColor tint(Classification classification)
{
    return classificationTint(static_cast<int>(classification));
}

} // namespace PXTheme
