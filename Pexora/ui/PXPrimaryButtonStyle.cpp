/*
 * Turns a control size, an enabled flag and a press amount into plain values for the primary
 * button. It covers size metrics, the label font, opacity, scale, brightness and glow, and a
 * gradient fill. None of these functions touch a widget, so they can be compared or checked
 * directly; only glowColor and fill read the instance's colours.
 */
#include "Pexora/ui/PXPrimaryButtonStyle.h"

#include "Pexora/ui/PXTheme.h"

bool PXPrimaryButtonStyle::isCompact(PXControlSize size)
{
    return size == PXControlSize::small || size == PXControlSize::mini;
}

PXPrimaryButtonStyle::Metrics PXPrimaryButtonStyle::metrics(PXControlSize size)
{
    // Small and mini share the compact metrics. Every other size gets the full 56-high headline
    // metrics.
    if (isCompact(size))
        return {true, 46, PXTextStyle::subheadline, QFont::DemiBold, 12, 4};
    // A nullopt weight leaves the headline style's own weight in place.
    return {false, 56, PXTextStyle::headline, std::nullopt, 18, 8};
}

QFont PXPrimaryButtonStyle::labelFont(PXControlSize size)
{
    const Metrics m = metrics(size);
    return PXTextStyles::font(m.textStyle, m.weight);
}

PXPrimaryButtonStyle::Appearance PXPrimaryButtonStyle::appearance(bool enabled, qreal pressAmount)
{
    Appearance a;
    a.opacity = enabled ? 1 : disabledOpacity;
    // A disabled button casts no glow at all, not merely a dimmer one.
    a.shadowOpacity = enabled ? glowOpacity : 0;
    // Scale shrinks linearly with the press amount: 1 at rest, 0.985 at half, 0.97 fully pressed.
    a.scale = 1 + (pressedScale - 1) * pressAmount;
    // Brightness drops from 0 to −0.06 as the press goes in, darkening the fill.
    a.brightness = pressedBrightness * pressAmount;
    return a;
}

QColor PXPrimaryButtonStyle::glowColor() const
{
    return colors.isEmpty() ? PXTheme::accent : colors.constLast();
}

std::optional<QLinearGradient> PXPrimaryButtonStyle::fill(const QRectF &rect, qreal brightness) const
{
    if (colors.isEmpty())
        return std::nullopt;
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    // A single colour still needs stops at both ends, which gives a flat fill.
    if (colors.size() == 1) {
        g.setColorAt(0, PXTheme::withBrightness(colors.constFirst(), brightness));
        g.setColorAt(1, PXTheme::withBrightness(colors.constFirst(), brightness));
        return g;
    }
    for (qsizetype i = 0; i < colors.size(); ++i)
        g.setColorAt(qreal(i) / qreal(colors.size() - 1), PXTheme::withBrightness(colors[i], brightness));
    return g;
}
