/*
 * Derives colours from the palette: it scales opacity, makes a clear version of a colour, shifts
 * brightness, builds the brand gradient, and maps classification indices to tints.
 */
#include "Pexora/ui/PXTheme.h"

#include <algorithm>

namespace PXTheme {

QColor withOpacity(const QColor &color, qreal factor)
{
    QColor c = color;
    // Alpha is multiplied by factor and clamped. Example: alpha 0.8 with factor 0.5 gives 0.4, and
    // any factor above 1 cannot push alpha past 1.
    c.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return c;
}

QColor clearOf(const QColor &color)
{
    QColor c = color;
    c.setAlphaF(0);
    return c;
}

QColor withBrightness(const QColor &color, qreal delta)
{
    // A zero delta returns the colour unchanged, without converting it to RGB.
    if (delta == 0)
        return color;
    // Each component is clamped separately and alpha is kept. Example: red 0.95 with delta 0.1
    // gives 1.0.
    auto shift = [delta](float v) { return float(std::clamp(v + delta, 0.0, 1.0)); };
    return QColor::fromRgbF(shift(color.redF()), shift(color.greenF()), shift(color.blueF()), color.alphaF());
}

QLinearGradient brandGradient(const QRectF &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, sky);
    g.setColorAt(1, blue);
    return g;
}

QColor classificationTint(int classificationIndex)
{
    // Any index outside the five tints, negative ones included, falls back to slate.
    if (classificationIndex < 0 || classificationIndex >= int(classificationTints.size()))
        return slate;
    return classificationTints[size_t(classificationIndex)];
}

} // namespace PXTheme
