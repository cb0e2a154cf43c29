#include "QuorixUI/IconBytes.h"

#include "QuorixUI/WebPLossless.h"

#include <QRect>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

int be16(const uchar *p)
{
    return p[0] << 8 | p[1];
}

int le16(const uchar *p)
{
    return p[0] | p[1] << 8;
}

int le24(const uchar *p)
{
    return p[0] | p[1] << 8 | p[2] << 16;
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

QByteArray le32Bytes(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

bool isLetter(uchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The ancillary chunks that change how a decoded icon looks, each with its largest valid length.
struct KeptChunk
{
    char type[5];
    quint32 maxLength;
};
constexpr KeptChunk kKeptAncillary[] = {{"tRNS", 256}, {"gAMA", 4}, {"cHRM", 32}, {"sRGB", 1}};

bool isKeptAncillary(const uchar *type, quint32 length)
{
    for (const KeptChunk &kept : kKeptAncillary) {
        if (std::memcmp(type, kept.type, 4) == 0)
            return length <= kept.maxLength;
    }
    return false;
}

bool isCritical(const uchar *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

// The frame markers libjpeg decodes: baseline, extended and progressive, Huffman or arithmetic.
// Lossless and hierarchical frames are refused like any marker outside this walk.
bool isDecodableFrame(uchar marker)
{
    return marker == 0xc0 || marker == 0xc1 || marker == 0xc2 || marker == 0xc9 || marker == 0xca;
}

// Segments with a length that may stand between the frame and scans; libjpeg stops at any other.
bool isOtherSegment(uchar marker)
{
    return (marker >= 0xe0 && marker <= 0xef) // APPn
        || marker == 0xfe // COM
        || marker == 0xdb // DQT
        || marker == 0xc4 // DHT
        || marker == 0xcc // DAC
        || marker == 0xdd // DRI
        || marker == 0xdc; // DNL
}

// Whether a segment between SOI and EOI reaches the decoder. Qt asks libjpeg to keep every COM,
// APP1 and APP2 segment, and libjpeg appends each to the end of a list it walks from the start,
// so tens of thousands of them cost minutes. An icon needs none of them but the first Exif block,
// which carries its orientation; the colour profile and comments only tag the image, as the PNG
// walk drops them too. Every other segment libjpeg reads once and forgets.
bool isKeptJpegSegment(uchar marker, const uchar *segment, int length, bool &exifKept)
{
    if (marker == 0xfe || marker == 0xe2)
        return false;
    if (marker != 0xe1)
        return true;
    if (exifKept || length < 6 || std::memcmp(segment, "Exif\0\0", 6) != 0)
        return false;
    exifKept = true;
    return true;
}

// One chunk of a WebP file: its four-letter type and its payload, within the data.
struct WebPChunk
{
    QByteArray type;
    const uchar *payload = nullptr;
    qsizetype size = 0;

    bool is(const char *name) const { return type == name; }
};

// The chunk at `at`, which then moves past it and its padding byte; false when the chunk runs
// past `end`. The padding of the very last chunk may be missing, as libwebp allows.
bool nextWebPChunk(const uchar *bytes, qsizetype end, qsizetype &at, WebPChunk &chunk)
{
    if (end - at < 8)
        return false;
    const quint32 size = le32(bytes + at + 4);
    if (size > quint32(end - at - 8))
        return false;
    chunk.type = QByteArray(reinterpret_cast<const char *>(bytes + at), 4);
    chunk.payload = bytes + at + 8;
    chunk.size = qsizetype(size);
    at += 8 + chunk.size;
    if (chunk.size % 2 && at < end)
        ++at;
    return true;
}

QByteArray webPChunk(const char *type, const QByteArray &payload)
{
    QByteArray out = QByteArray(type, 4) + le32Bytes(quint32(payload.size())) + payload;
    if (payload.size() % 2)
        out.append('\0');
    return out;
}

QByteArray webPChunk(const WebPChunk &chunk)
{
    return webPChunk(chunk.type.constData(),
                     QByteArray(reinterpret_cast<const char *>(chunk.payload), chunk.size));
}

// The bits of a VP8X chunk's flags byte.
constexpr uchar kWebPAnimation = 0x02;
constexpr uchar kWebPAlpha = 0x10;

// The sides a VP8 (lossy) chunk declares for a key frame that is shown, as libwebp reads them;
// none when its frame header is not one libwebp decodes.
std::optional<QSize> vp8Size(const WebPChunk &chunk)
{
    if (chunk.size < 10)
        return std::nullopt;
    const uchar *p = chunk.payload;
    const quint32 tag = quint32(le24(p));
    const bool keyFrame = !(tag & 1);
    const int version = (tag >> 1) & 7;
    const bool shown = (tag >> 4) & 1;
    const quint32 firstPartition = tag >> 5;
    if (!keyFrame || version > 3 || !shown || firstPartition >= quint32(chunk.size)
        || p[3] != 0x9d || p[4] != 0x01 || p[5] != 0x2a)
        return std::nullopt;
    // The two top bits of each side ask for upscaling, which libwebp ignores.
    return QSize(le16(p + 6) & 0x3fff, le16(p + 8) & 0x3fff);
}

// A lossless stream's prefix codes within what an icon needs: libwebp builds a table for every
// group the stream names, before it decodes a pixel.
bool losslessCodesAllowed(const std::optional<WebPLossless::Codes> &codes)
{
    return codes && codes->tableEntries <= IconBytes::maxWebPCodeTableEntries;
}

// An image's chunks, ALPH (optional, before a VP8 chunk only) then VP8 or VP8L, checked: the
// sides they declare (the result) must be `sides` where given and within the limits, the alpha
// and lossless streams within theirs. On success the chunks the decoder needs are appended to
// `out`.
std::optional<QSize> takeWebPImage(const WebPChunk *alpha, const WebPChunk &image, std::optional<QSize> sides,
                                   QByteArray &out)
{
    std::optional<QSize> declared;
    if (image.is("VP8 ")) {
        declared = vp8Size(image);
    } else if (image.is("VP8L")) {
        if (const auto header = WebPLossless::header(image.payload, image.size))
            declared = QSize(header->width, header->height);
        // libwebp takes a lossless image's alpha from the image itself.
        alpha = nullptr;
    }
    if (!declared || (sides && *declared != *sides) || !IconBytes::isAllowedSize(*declared))
        return std::nullopt;
    // Only now that the sides are bounded: the walk of the codes grows with them.
    if (image.is("VP8L")) {
        const std::optional<WebPLossless::Image> lossless = WebPLossless::image(image.payload, image.size);
        if (!lossless || !losslessCodesAllowed(lossless->codes))
            return std::nullopt;
    }
    if (alpha) {
        // Reserved bits, pre-processing, filter, compression: raw planes or a lossless stream.
        if (alpha->size < 2)
            return std::nullopt;
        const uchar header = alpha->payload[0];
        const int compression = header & 0x03;
        const int preprocessing = (header >> 4) & 0x03;
        if (header >> 6 || compression > 1 || preprocessing > 1)
            return std::nullopt;
        if (compression == 0 && alpha->size - 1 < qint64(declared->width()) * declared->height())
            return std::nullopt;
        if (compression == 1
            && !losslessCodesAllowed(
                WebPLossless::codes(alpha->payload + 1, alpha->size - 1, declared->width(), declared->height())))
            return std::nullopt;
        out += webPChunk(*alpha);
    }
    out += webPChunk(image);
    return declared;
}

// The image among the chunks from `at` to `end`, of the given sides: the first ALPH chunk and the
// first VP8 or VP8L one, as takeWebPImage() takes them. Chunks of other types are walked over;
// those of an animation are refused.
bool takeWebPFrame(const uchar *bytes, qsizetype end, qsizetype at, QSize sides, QByteArray &out)
{
    std::optional<WebPChunk> alpha;
    WebPChunk chunk;
    while (nextWebPChunk(bytes, end, at, chunk)) {
        if (chunk.is("ANIM") || chunk.is("ANMF"))
            return false;
        if (chunk.is("ALPH") && !alpha)
            alpha = chunk;
        if (chunk.is("VP8 ") || chunk.is("VP8L"))
            return takeWebPImage(alpha ? &*alpha : nullptr, chunk, sides, out).has_value();
    }
    return false;
}

// A GIF frame's LZW codes followed as Qt's reader follows them, counting the pixels they expand
// to without making any: only each table entry's length is kept, one more than the length of the
// code before the one that added it.
class GifCodes
{
public:
    GifCodes(int codeSize, qint64 maxPixels)
        : m_codeSize(codeSize), m_clear(1 << codeSize), m_maxPixels(maxPixels)
    {
        std::fill(m_lengths, m_lengths + m_clear, quint16(1));
        reset();
    }

    // Takes the next bytes of image data; false once a code is invalid or the pixels exceed the
    // bound. Anything after the end code is ignored, as the reader ignores it.
    bool take(const uchar *data, qsizetype size)
    {
        for (qsizetype i = 0; i < size && !m_ended; ++i) {
            m_bits |= quint32(data[i]) << m_count;
            m_count += 8;
            while (m_count >= m_width && !m_ended) {
                const int code = int(m_bits & ((1u << m_width) - 1));
                m_bits >>= m_width;
                m_count -= m_width;
                if (!follow(code))
                    return false;
            }
        }
        return true;
    }

private:
    static constexpr int maxCodes = 4096;

    void reset()
    {
        m_width = m_codeSize + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    bool follow(int code)
    {
        if (code == m_clear) {
            reset();
            return true;
        }
        if (code == m_clear + 1) {
            m_ended = true;
            return true;
        }
        int length = 1;
        if (m_previous < 0) {
            // The first code after a clear adds nothing to the table and must be a colour.
            if (code >= m_clear)
                return false;
        } else {
            // A code the table holds, or the one it is about to hold (the previous string and
            // its own first pixel).
            if (code > m_next)
                return false;
            const int grown = m_lengths[m_previous] + 1;
            length = code == m_next ? grown : m_lengths[code];
            if (m_next < maxCodes) {
                m_lengths[m_next++] = quint16(grown);
                // Qt's reader widens the codes once the next entry no longer fits.
                if (m_next >= 1 << m_width && m_width < 12)
                    ++m_width;
            }
        }
        m_previous = code;
        m_pixels += length;
        return m_pixels <= m_maxPixels;
    }

    const int m_codeSize;
    const int m_clear;
    const qint64 m_maxPixels;
    quint16 m_lengths[maxCodes];
    int m_width = 0;
    int m_next = 0;
    int m_previous = -1;
    quint32 m_bits = 0;
    int m_count = 0;
    qint64 m_pixels = 0;
    bool m_ended = false;
};

// Sub-blocks from `at`, each a length byte and that many bytes, up to an empty one; each block
// also goes to `codes` when there are any. False when one runs past the data.
bool walkSubBlocks(const uchar *bytes, qsizetype end, qsizetype &at, GifCodes *codes)
{
    for (;;) {
        if (at >= end)
            return false;
        const int size = bytes[at++];
        if (size == 0)
            return true;
        if (size > end - at || (codes && !codes->take(bytes + at, size)))
            return false;
        at += size;
    }
}

// Steps over the colour table that the flags of a logical screen or image descriptor announce.
bool skipColourTable(uchar flags, qsizetype end, qsizetype &at)
{
    if (!(flags & 0x80))
        return true;
    const qsizetype table = qsizetype(3) << ((flags & 0x07) + 1);
    if (table > end - at)
        return false;
    at += table;
    return true;
}

} // namespace

std::optional<IconBytes::Format> IconBytes::format(const QByteArray &data)
{
    if (data.startsWith(kPngSignature))
        return Format::Png;
    if (data.startsWith("\xff\xd8\xff"))
        return Format::Jpeg;
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return Format::Gif;
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return Format::WebP;
    return std::nullopt;
}

std::optional<IconBytes::Checked> IconBytes::check(const QByteArray &data)
{
    const std::optional<Format> found = format(data);
    if (!found)
        return std::nullopt;
    switch (*found) {
    case Format::Png:
        return checkPng(data);
    case Format::Jpeg:
        return checkJpeg(data);
    case Format::Gif:
        return checkGif(data);
    case Format::WebP:
        return checkWebP(data);
    }
    return std::nullopt;
}

bool IconBytes::isAllowedSize(const QSize &size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= maxSide && size.height() <= maxSide;
}

std::optional<IconBytes::Checked> IconBytes::checkPng(const QByteArray &data)
{
    if (!data.startsWith(kPngSignature))
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype end = data.size();
    QByteArray kept = kPngSignature;
    kept.reserve(end);
    QSize size;
    bool images = false;
    qsizetype at = kPngSignature.size();
    for (bool first = true;; first = false) {
        // Length, type, data, CRC; the CRCs are left to the decoder.
        if (end - at < 12)
            return std::nullopt;
        const quint32 length = be32(bytes + at);
        const uchar *type = bytes + at + 4;
        if (length > quint32(end - at - 12) || !isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2])
            || !isLetter(type[3]))
            return std::nullopt;
        const qsizetype whole = 12 + qsizetype(length);
        const bool ancillary = type[0] & 0x20;
        if (isCritical(type, "IHDR")) {
            // One header, of its fixed length.
            if (size.isValid() || length != 13)
                return std::nullopt;
            const quint32 width = be32(type + 4);
            const quint32 height = be32(type + 8);
            if (width == 0 || height == 0 || width > quint32(maxSide) || height > quint32(maxSide))
                return std::nullopt;
            size = QSize(int(width), int(height));
        } else if (first) {
            // Nothing may come before the header.
            return std::nullopt;
        } else if (!ancillary) {
            // An unknown critical chunk is one the decoder could not show either.
            if (isCritical(type, "IDAT"))
                images = true;
            else if (!isCritical(type, "PLTE") && !isCritical(type, "IEND"))
                return std::nullopt;
        }
        if (!ancillary || isKeptAncillary(type, length))
            kept.append(data.constData() + at, whole);
        at += whole;
        if (isCritical(type, "IEND")) {
            if (length != 0 || !images)
                return std::nullopt;
            return Checked{Format::Png, kept, size};
        }
    }
}

std::optional<IconBytes::Checked> IconBytes::checkJpeg(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype end = data.size();
    if (end < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;
    QSize size;
    bool progressive = false;
    bool arithmetic = false;
    qint64 coefficientBytes = 0;
    int components = 0;
    // Each frame component's id and blocks, as libjpeg keeps them (whole sampling units).
    uchar ids[maxJpegComponents] = {};
    qint64 blocks[maxJpegComponents] = {};
    qint64 scanParts = 0;
    int scans = 0;
    int firstScanComponents = 0;
    bool exifKept = false;
    // SOI, then every segment the decoder needs, each behind a single 0xFF, up to EOI.
    QByteArray kept("\xff\xd8", 2);
    kept.reserve(end);
    qsizetype at = 2;
    for (;;) {
        // A marker: 0xFF, any number of fill bytes 0xFF, then its code. Nothing else may stand
        // between segments.
        if (at >= end || bytes[at] != 0xff)
            return std::nullopt;
        while (at < end && bytes[at] == 0xff)
            ++at;
        if (at >= end)
            return std::nullopt;
        const uchar marker = bytes[at++];
        if (marker == 0xd9) { // EOI
            kept.append("\xff\xd9", 2);
            break;
        }
        const bool frame = isDecodableFrame(marker);
        const bool scan = marker == 0xda;
        if (!frame && !scan && !isOtherSegment(marker))
            return std::nullopt;
        if (end - at < 2)
            return std::nullopt;
        const int length = be16(bytes + at);
        if (length < 2 || length > end - at)
            return std::nullopt;
        const uchar *segment = bytes + at + 2;
        const int segmentLength = length - 2;
        const qsizetype segmentStart = at;
        at += length;
        if (!frame && !scan && !isKeptJpegSegment(marker, segment, segmentLength, exifKept))
            continue;
        kept.append(char(0xff)).append(char(marker));

        if (frame) {
            // Precision, height, width, component count, then per component its id, sampling
            // factors and table.
            if (components != 0 || segmentLength < 6)
                return std::nullopt;
            const int height = be16(segment + 1);
            const int width = be16(segment + 3);
            components = segment[5];
            if (segment[0] != 8 || components < 1 || components > maxJpegComponents
                || segmentLength != 6 + 3 * components)
                return std::nullopt;
            size = QSize(width, height);
            if (!isAllowedSize(size))
                return std::nullopt;
            progressive = marker == 0xc2 || marker == 0xca;
            arithmetic = marker >= 0xc9;
            // Each component's horizontal and vertical sampling factors.
            const auto sampling = [segment](int c) {
                return std::pair<int, int>(segment[7 + 3 * c] >> 4, segment[7 + 3 * c] & 0x0f);
            };
            int maxH = 1;
            int maxV = 1;
            for (int c = 0; c < components; ++c) {
                const auto [h, v] = sampling(c);
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return std::nullopt;
                maxH = std::max(maxH, h);
                maxV = std::max(maxV, v);
            }
            // As libjpeg sizes its whole-image buffer: each component's blocks, rounded up to
            // whole sampling units, 64 coefficients of 2 bytes each.
            const auto roundUp = [](qint64 n, qint64 unit) { return (n + unit - 1) / unit * unit; };
            for (int c = 0; c < components; ++c) {
                const auto [h, v] = sampling(c);
                const qint64 across = (qint64(width) * h + qint64(maxH) * 8 - 1) / (qint64(maxH) * 8);
                const qint64 down = (qint64(height) * v + qint64(maxV) * 8 - 1) / (qint64(maxV) * 8);
                // Scans name components by id, so one id stands for one component.
                ids[c] = segment[6 + 3 * c];
                if (std::find(ids, ids + c, ids[c]) != ids + c)
                    return std::nullopt;
                blocks[c] = roundUp(across, h) * roundUp(down, v);
                coefficientBytes += blocks[c] * 64 * 2;
            }
        } else if (scan) {
            if (++scans > maxJpegScans)
                return std::nullopt;
            // A scan before the frame names more components than there are (none).
            if (segmentLength < 1 || segment[0] < 1 || segment[0] > components
                || segmentLength != 4 + 2 * segment[0])
                return std::nullopt;
            if (scans == 1)
                firstScanComponents = segment[0];
            // The scan passes over every block of each component it names, once each; counted
            // in parts of a visit, see jpegArithmeticCoefficients. A band reversed or beyond the
            // block is refused, as libjpeg refuses it in a progressive frame; a sequential frame
            // decodes the whole block whatever its scans say.
            const int start = segment[1 + 2 * segment[0]];
            const int stop = segment[2 + 2 * segment[0]];
            if (start > stop || stop > 63)
                return std::nullopt;
            const int band = progressive ? stop - start + 1 : 64;
            const int parts = jpegArithmeticCoefficients + (arithmetic ? band : 0);
            bool named[maxJpegComponents] = {};
            for (int i = 0; i < segment[0]; ++i) {
                const uchar *found = std::find(ids, ids + components, segment[1 + 2 * i]);
                const auto c = found - ids;
                if (c == components || named[c])
                    return std::nullopt;
                named[c] = true;
                scanParts += blocks[c] * parts;
            }
            if (scanParts > maxJpegScanBlocks * jpegArithmeticCoefficients)
                return std::nullopt;
            // The entropy-coded data runs to the next marker: 0xFF not followed by a stuffed zero
            // or a restart marker (fill bytes 0xFF may come between).
            for (;;) {
                const void *found = std::memchr(bytes + at, 0xff, size_t(end - at));
                if (!found)
                    return std::nullopt;
                at = static_cast<const uchar *>(found) - bytes;
                qsizetype next = at + 1;
                while (next < end && bytes[next] == 0xff)
                    ++next;
                if (next >= end)
                    return std::nullopt;
                if (bytes[next] != 0x00 && !(bytes[next] >= 0xd0 && bytes[next] <= 0xd7))
                    break;
                at = next + 1;
            }
        }
        // The segment, and after a scan header its entropy-coded data.
        kept.append(data.constData() + segmentStart, at - segmentStart);
    }
    if (scans == 0)
        return std::nullopt;
    // Only an image whose first scan holds every component is decoded a row of blocks at a time:
    // libjpeg keeps all the coefficients of a progressive frame, and of any frame whose first scan
    // leaves a component out, since more scans may follow.
    const bool wholeImage = progressive || scans > 1 || firstScanComponents < components;
    if (wholeImage && coefficientBytes > maxJpegCoefficientBytes)
        return std::nullopt;
    return Checked{Format::Jpeg, kept, size};
}

std::optional<IconBytes::Checked> IconBytes::checkGif(const QByteArray &data)
{
    if (format(data) != Format::Gif)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype end = data.size();
    // Header, logical screen (sides, flags, background, aspect) and the global colour table.
    if (end < 13)
        return std::nullopt;
    const QSize screen(le16(bytes + 6), le16(bytes + 8));
    qsizetype at = 13;
    if (!skipColourTable(bytes[10], end, at))
        return std::nullopt;
    QSize canvas;
    for (;;) {
        if (at >= end)
            return std::nullopt;
        const uchar introducer = bytes[at++];
        if (introducer == 0x3b) {
            // The trailer; a file without a frame shows nothing.
            if (!canvas.isValid())
                return std::nullopt;
            return Checked{Format::Gif, data.left(at), canvas};
        }
        if (introducer == 0x21) {
            // An extension: its label, then sub-blocks. Qt's reader takes a graphic control's
            // and an application extension's first block by its own size, so the walk agrees
            // with it only when those have the sizes the format gives them.
            if (at >= end)
                return std::nullopt;
            const uchar label = bytes[at++];
            const int fixed = label == 0xf9 ? 4 : label == 0xff ? 11 : -1;
            if (fixed >= 0 && (at >= end || bytes[at] != fixed))
                return std::nullopt;
            if (!walkSubBlocks(bytes, end, at, nullptr))
                return std::nullopt;
            continue;
        }
        if (introducer != 0x2c)
            return std::nullopt;
        // Image descriptor: position, sides, flags; then the local colour table, the LZW code
        // size and the image data.
        if (end - at < 9)
            return std::nullopt;
        const int left = le16(bytes + at);
        const int top = le16(bytes + at + 2);
        const QSize frame(le16(bytes + at + 4), le16(bytes + at + 6));
        const uchar flags = bytes[at + 8];
        at += 9;
        if (frame.width() > maxSide || frame.height() > maxSide || !skipColourTable(flags, end, at) || at >= end)
            return std::nullopt;
        const int codeSize = bytes[at++];
        if (codeSize < 1 || codeSize > 8)
            return std::nullopt;
        if (canvas.isValid()) {
            if (!walkSubBlocks(bytes, end, at, nullptr))
                return std::nullopt;
            continue;
        }
        // The first frame, the one an icon shows. Qt's reader takes a side of the screen that is
        // zero from the frame's extent.
        canvas = QSize(screen.width() > 0 ? screen.width() : left + frame.width(),
                       screen.height() > 0 ? screen.height() : top + frame.height());
        if (!isAllowedSize(canvas) || frame.isEmpty())
            return std::nullopt;
        GifCodes codes(codeSize,
                       qint64(frame.width()) * frame.height() * gifPixelsPerFramePixel + gifExtraPixels);
        if (!walkSubBlocks(bytes, end, at, &codes))
            return std::nullopt;
    }
}

std::optional<IconBytes::Checked> IconBytes::checkWebP(const QByteArray &data)
{
    if (format(data) != Format::WebP)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    // The RIFF chunk holds the whole file; libwebp reads nothing after it.
    const quint32 riffSize = le32(bytes + 4);
    if (riffSize < 4 + 8 || riffSize > quint32(data.size() - 8))
        return std::nullopt;
    const qsizetype end = 8 + qsizetype(riffSize);
    qsizetype at = 12;
    WebPChunk first;
    if (!nextWebPChunk(bytes, end, at, first))
        return std::nullopt;
    const auto riff = [](const QByteArray &chunks) -> QByteArray {
        return QByteArray("RIFF", 4) + le32Bytes(quint32(4 + chunks.size())) + QByteArray("WEBP", 4) + chunks;
    };

    // A simple file: one lossy or lossless image; anything after it is not read.
    if (first.is("VP8 ") || first.is("VP8L")) {
        QByteArray chunks;
        const std::optional<QSize> sides = takeWebPImage(nullptr, first, std::nullopt, chunks);
        if (!sides)
            return std::nullopt;
        return Checked{Format::WebP, riff(chunks), *sides};
    }

    // An extended file: flags, reserved bytes, then the canvas's sides less one.
    if (!first.is("VP8X") || first.size != 10)
        return std::nullopt;
    const uchar flags = first.payload[0];
    const QSize canvas(le24(first.payload + 4) + 1, le24(first.payload + 7) + 1);
    if (!isAllowedSize(canvas))
        return std::nullopt;
    const auto vp8x = [&canvas](uchar kept) -> QByteArray {
        QByteArray payload(10, '\0');
        payload[0] = char(kept);
        const int w = canvas.width() - 1;
        const int h = canvas.height() - 1;
        for (int i = 0; i < 3; ++i) {
            payload[4 + i] = char(w >> (8 * i));
            payload[7 + i] = char(h >> (8 * i));
        }
        return webPChunk("VP8X", payload);
    };
    // Profiles, Exif, XMP and chunks of unknown types are walked over and never kept.
    if (!(flags & kWebPAnimation)) {
        // A still image of the canvas's sides.
        QByteArray image;
        if (!takeWebPFrame(bytes, end, at, canvas, image))
            return std::nullopt;
        const bool transparent = (flags & kWebPAlpha) || image.startsWith("ALPH");
        return Checked{Format::WebP, riff(vp8x(transparent ? kWebPAlpha : 0) + image), canvas};
    }

    // An animation: its global parameters, then frames; only the first is kept, the others are
    // walked over. The canvas is marked as having alpha, so that the decoder clears it before it
    // draws the first frame where that frame does not cover it.
    std::optional<WebPChunk> animation;
    WebPChunk chunk;
    while (nextWebPChunk(bytes, end, at, chunk)) {
        if (chunk.is("ALPH") || chunk.is("VP8 ") || chunk.is("VP8L"))
            return std::nullopt;
        if (chunk.is("ANIM")) {
            if (chunk.size < 6)
                return std::nullopt;
            animation = chunk;
            continue;
        }
        if (!chunk.is("ANMF"))
            continue;
        // The frame's place (halved), its sides less one, duration and flags, then its chunks.
        if (!animation || chunk.size < 16)
            return std::nullopt;
        const QRect frame(le24(chunk.payload) * 2, le24(chunk.payload + 3) * 2, le24(chunk.payload + 6) + 1,
                          le24(chunk.payload + 9) + 1);
        if (!QRect(QPoint(0, 0), canvas).contains(frame))
            return std::nullopt;
        QByteArray image;
        if (!takeWebPFrame(chunk.payload, chunk.size, 16, frame.size(), image))
            return std::nullopt;
        const QByteArray header(reinterpret_cast<const char *>(chunk.payload), 16);
        return Checked{Format::WebP,
                       riff(vp8x(kWebPAnimation | kWebPAlpha) + webPChunk(*animation) + webPChunk("ANMF", header + image)),
                       canvas};
    }
    return std::nullopt;
}
