#pragma once

#include <QImage>

#include <optional>

// One loaded app icon: a thumbnail whose longest side is at most 256 pixels, and a blurred, more
// saturated copy of a thumbnail of at most 48 pixels for the glow behind a card (none when it
// could not be made).
struct AppIcon
{
    QImage image;
    std::optional<QImage> glow;

    bool operator==(const AppIcon &) const = default;
};
