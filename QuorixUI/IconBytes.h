#pragma once

#include "QuorixUI/WebPLossless.h"

#include <QByteArray>
#include <QSize>

#include <optional>

// What an icon file's bytes are, read before any image decoder sees them: the raster format told
// by the first bytes, the sides the header declares, and the bytes a decoder may be given. The
// structure is walked with every length bounded by the data, so a malformed file is refused here.
// PNG, JPEG and WebP are rebuilt with only what an icon shows (no text, comment, profile or
// metadata reaches the decoder, nor a WebP animation's later frames); a JPEG is refused when its
// scans would cost more than an icon ever needs, a GIF when its first frame's codes expand to
// more pixels than the frame has, and a lossless WebP when its prefix codes need more tables than
// an encoder writes.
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
    // The most blocks a JPEG's scans may pass over together: each scan visits every block of each
    // of its components, however few coefficients it codes, so the scan limit alone leaves 100
    // passes over the whole image. libjpeg's progressive script makes 14 block visits for every
    // 8 x 8 of full colour (4.7 passes over three components); six passes over three full
    // components at maxSide leave room for other encoders' scripts.
    static constexpr qint64 maxJpegScanBlocks = qint64(maxSide / 8) * (maxSide / 8) * 3 * 6;
    // An arithmetic-coded scan's visit counts one more for every jpegArithmeticCoefficients
    // coefficients its band holds (a sequential scan's 64). Its decoder goes on taking decisions
    // after the data has run out (zeros are supplied, where libjpeg skips the rest of a Huffman
    // segment), so a file of a few hundred bytes can make it decode every coefficient of every
    // block at its largest: some 5 us a block for the whole band against tens of ns for Huffman.
    // One arithmetic-coded scan still fits a 1024 x 1024 icon in libjpeg's default 4:2:0 colour,
    // or full colour up to 872 x 872.
    static constexpr int jpegArithmeticCoefficients = 2;
    // A GIF's first frame's codes may expand to at most gifPixelsPerFramePixel pixels for each
    // of the frame's, plus gifExtraPixels. Encoders write exactly the frame's pixels, while Qt's
    // reader goes on expanding codes past the frame's last pixel, up to 4096 pixels a code. Twice
    // the frame plus one longest string leaves room for a sloppy encoder and keeps the decoder's
    // work to a few million pixels even for a frame of maxSide.
    static constexpr int gifPixelsPerFramePixel = 2;
    static constexpr qint64 gifExtraPixels = 4096;
    // The most prefix-code table entries (4 bytes each) libwebp may build for one lossless image
    // or alpha plane: it makes a table for every group of codes the stream names, up to 65536 of
    // them at 5004 entries each at the largest colour cache, whatever the image's sides, before it
    // decodes a pixel. libwebp's own encoder writes at most 2600 groups with a colour cache of at
    // most 10 bits (3980 entries a group): about 41 MB, which this bound admits.
    static constexpr qint64 maxWebPCodeTableEntries = qint64(2600) * WebPLossless::tableSize(10);

    struct Checked
    {
        Format format;
        // The bytes for the decoder: for PNG, JPEG and WebP the rebuilt file, for GIF the file
        // up to its trailer.
        QByteArray data;
        // The sides the header declares: for a GIF or an extended WebP its canvas.
        QSize size;
    };

    // The format the bytes begin with; only the first bytes are looked at.
    static std::optional<Format> format(const QByteArray &data);
    // The file checked for decoding; none when its structure is malformed or what it declares is
    // beyond the limits above.
    static std::optional<Checked> check(const QByteArray &data);

    // PNG: signature, IHDR first and only once, chunk lengths within the data, IEND at the end
    // (anything after it is dropped). The rebuilt file keeps the critical chunks and only tRNS,
    // gAMA, cHRM and sRGB of the ancillary ones, each within its fixed size.
    static std::optional<Checked> checkPng(const QByteArray &data);
    // JPEG: SOI, segment lengths within the data, one baseline, extended or progressive frame
    // (Huffman or arithmetic) before the first scan, scans naming the frame's components, at most
    // maxJpegScans scans passing over at most maxJpegScanBlocks blocks, EOI. The rebuilt file
    // keeps every segment but comments, colour profiles (APP2) and APP1 blocks other than the
    // first Exif one, up to EOI.
    static std::optional<Checked> checkJpeg(const QByteArray &data);
    // GIF: header, logical screen and colour table, then extensions and frames, each in
    // sub-blocks within the data, up to the trailer (anything after it is dropped). Every frame's
    // sides are at most maxSide and its LZW code size 1 to 8 (wider codes name no colour of a
    // palette). Only the first frame is decoded for an icon, so only its codes are followed:
    // each must be one the table holds (or the one it is about to hold), and together they may
    // expand to at most the frame's pixels as above. Later frames are walked, not decoded. The
    // sides given are those of the canvas the first frame is decoded onto: the logical screen,
    // where a side of it is zero the first frame's extent.
    static std::optional<Checked> checkGif(const QByteArray &data);

    // WebP: the RIFF chunk within the data (anything after it is dropped) and every chunk within
    // it. A simple file is one VP8 (lossy) or VP8L (lossless) image; an extended one (VP8X) a
    // still image, optionally with an alpha plane (ALPH), of the canvas's sides, or an animation
    // (ANIM, then frames of ANMF inside the canvas). Every side within maxSide, every lossless
    // stream's prefix codes within maxWebPCodeTableEntries. The rebuilt file holds the image, or
    // the animation's first frame alone, and none of the profile, Exif, XMP or unknown chunks.
    static std::optional<Checked> checkWebP(const QByteArray &data);

    // Whether sides are within maxSide and not empty.
    static bool isAllowedSize(const QSize &size);
};
