#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

// What an icon file's bytes are, read before any image decoder sees them: the raster format told
// by the first bytes, the sides the header declares, and the bytes a decoder may be given. The
// structure is walked with every length bounded by the data, so a malformed file is refused here.
// PNG is rebuilt with only the chunks an icon shows (no text, profile or animation chunk reaches
// the decoder); a JPEG is refused when its scans would cost more than an icon ever needs.
// Pure byte work: safe on any thread, no image is decoded.
class IconBytes
{
public:
    enum class Format { Png, Jpeg, Gif, WebP };

    // The largest side an icon may declare. Store icons are 1024 x 1024; twice that leaves room
    // for a 2x rendition while keeping a decoded frame at 16 MiB (2048 x 2048 x 4 bytes).
    static constexpr int maxSide = 2048;
    // The most scans (SOS markers) a JPEG may have. libjpeg's progressive script writes 10 scans
    // for colour and 18 for four components; 100 leaves room for hand-made scripts. Each scan
    // passes over the whole image, so a file of thousands of tiny scans costs seconds per icon.
    static constexpr int maxJpegScans = 100;
    // The most bytes libjpeg's whole-image coefficient buffer may take, needed by a progressive or
    // any multi-scan JPEG (blocks x 64 coefficients x 2 bytes per component): the cost of three
    // unsubsampled components at maxSide, 24 MiB. That buffer is outside Qt's allocation limit.
    static constexpr qint64 maxJpegCoefficientBytes = qint64(maxSide / 8) * (maxSide / 8) * 3 * 64 * 2;
    // The most components a JPEG frame may have: grey, colour, or CMYK/YCCK.
    static constexpr int maxJpegComponents = 4;

    struct Checked
    {
        Format format;
        // The bytes for the decoder: the file itself, or for PNG the rebuilt file.
        QByteArray data;
        // The sides the header declares: for a GIF its logical screen (which may be empty),
        // invalid for WebP, whose sides only the decoder reads.
        QSize size;
    };

    // The format the bytes begin with; only the first bytes are looked at.
    static std::optional<Format> format(const QByteArray &data);
    // The file checked for decoding; none when its structure is malformed or what it declares is
    // beyond the limits above.
    static std::optional<Checked> check(const QByteArray &data);

    // PNG: signature, IHDR first, chunk lengths within the data, IEND at the end (anything after
    // it is dropped). The rebuilt file keeps the critical chunks and only tRNS, gAMA, cHRM and
    // sRGB of the ancillary ones, each within its fixed size.
    static std::optional<Checked> checkPng(const QByteArray &data);
    // JPEG: SOI, segment lengths within the data, one baseline, extended or progressive frame
    // (Huffman or arithmetic) before the first scan, at most maxJpegScans scans, EOI.
    static std::optional<Checked> checkJpeg(const QByteArray &data);
    static std::optional<Checked> checkGif(const QByteArray &data);

    // Whether sides are within maxSide and not empty.
    static bool isAllowedSize(const QSize &size);
};
