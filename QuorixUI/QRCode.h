#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// QR images of a text: the UTF-8 bytes of the text in byte mode at error-correction level M, with
// a quiet zone of one module. Every module becomes a square of whole pixels, never interpolated,
// so a scanner sees sharp edges at any size and pixel ratio.
namespace QRCode {

inline constexpr int quietZone = 1;

// The modules of the code, quiet zone included: `size` rows of `size` dark (true) or light cells.
struct Modules
{
    int size = 0;
    QByteArray dark; // size * size bytes, row by row, 1 for a dark module

    bool isDark(int x, int y) const { return dark.at(y * size + x) != 0; }
    bool operator==(const Modules &) const = default;
};

// None when the text does not fit in a QR code at level M.
std::optional<Modules> modules(const QString &text);
// The code with every module as `scale` by `scale` pixels (black on white, opaque). None when the
// scale is not positive or the text does not fit.
std::optional<QImage> image(const QString &text, int scale);
std::optional<QImage> image(const Modules &modules, int scale);
// The largest whole number of pixels per module with which `modules` fits in `sidePixels`
// (at least 1).
int fittingScale(const Modules &modules, int sidePixels);

} // namespace QRCode
