/*
 * Turns a text into a grid of QR modules with libqrencode, and the grid into a black-on-white
 * image. modules copies the encoder's cells into a byte array framed by the quiet zone. image
 * paints each dark module as a scale-by-scale block straight into the scan lines. fittingScale
 * picks the whole-pixel scale for a given side.
 */
#include "QuorixUI/QRCode.h"

#include <qrencode.h>

#include <memory>

namespace QRCode {

std::optional<Modules> modules(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Byte mode with the exact bytes: no terminator, no byte-order mark, no guessing of modes that
    // would change what a scanner reads back.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    Modules result;
    const int inner = code->width;
    // A 21-wide code, for example, gives a 23 by 23 grid, with encoder cell (0,0) stored at (1,1).
    result.size = inner + 2 * quietZone;
    result.dark = QByteArray(qsizetype(result.size) * result.size, '\0');
    for (int y = 0; y < inner; ++y) {
        for (int x = 0; x < inner; ++x) {
            // The lowest bit of each libqrencode cell is the colour; the others describe its role.
            if (code->data[y * inner + x] & 1)
                result.dark[(y + quietZone) * result.size + x + quietZone] = 1;
        }
    }
    return result;
}

std::optional<QImage> image(const Modules &modules, int scale)
{
    // Capping size at 0x7fff / scale keeps side = size * scale within int range; scale 10, for
    // example, allows at most 3276 modules.
    if (scale <= 0 || modules.size <= 0 || modules.size > 0x7fff / scale)
        return std::nullopt;
    const int side = modules.size * scale;
    QImage result(side, side, QImage::Format_RGB32);
    result.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules.size; ++y) {
        for (int x = 0; x < modules.size; ++x) {
            if (!modules.isDark(x, y))
                continue;
            for (int py = y * scale; py < (y + 1) * scale; ++py) {
                auto *line = reinterpret_cast<QRgb *>(result.scanLine(py));
                std::fill(line + x * scale, line + (x + 1) * scale, black);
            }
        }
    }
    return result;
}

std::optional<QImage> image(const QString &text, int scale)
{
    if (scale <= 0)
        return std::nullopt;
    const std::optional<Modules> m = modules(text);
    return m ? image(*m, scale) : std::nullopt;
}

int fittingScale(const Modules &modules, int sidePixels)
{
    if (modules.size <= 0)
        return 1;
    // A 240-pixel side with 23 modules gives 10 pixels per module (230 pixels used); a side
    // smaller than the grid still gives 1.
    return std::max(1, sidePixels / modules.size);
}

} // namespace QRCode
