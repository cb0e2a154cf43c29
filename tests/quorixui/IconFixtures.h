#pragma once

// Icon files made on the spot, for the icon tests and the icon benchmark: PNG chunks (text,
// profiles) inserted into a file, JPEGs written by libjpeg with any component count, full or
// subsampled colour, progressive or with a scan script of their own, arithmetic coding or restart
// markers, and GIFs of any frames, LZW-coded here, or of a code stream given code by code.
#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace IconFixtures {

inline QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline quint32 crc(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// One PNG chunk with its length and CRC.
inline QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body + be32(crc(body));
}

// The zlib stream of the bytes (qCompress puts the inflated length before it).
inline QByteArray zlib(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}

// The PNG with the chunks put right after its header chunk, before any image data.
inline QByteArray withChunks(const QByteArray &png, const QByteArray &chunks)
{
    const int afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

inline QByteArray zTXt(const QByteArray &keyword, const QByteArray &text)
{
    return chunk("zTXt", keyword + '\0' + '\0' + zlib(text));
}

inline QByteArray iTXt(const QByteArray &keyword, const QByteArray &text)
{
    // Compressed, method 0, no language tag, no translated keyword.
    return chunk("iTXt", keyword + '\0' + '\1' + '\0' + '\0' + '\0' + zlib(text));
}

inline QByteArray iCCP(const QByteArray &profile)
{
    return chunk("iCCP", QByteArray("icc") + '\0' + '\0' + zlib(profile));
}

struct Jpeg
{
    int width = 64;
    int height = 64;
    // 1 grey, 3 colour (YCbCr), 4 CMYK.
    int components = 3;
    bool progressive = false;
    // Every component at full resolution; otherwise libjpeg's default (4:2:0 colour).
    bool fullResolution = false;
    // One colour throughout, which compresses to almost nothing whatever the sides.
    bool uniform = false;
    // A scan script of its own, when not empty.
    std::vector<jpeg_scan_info> scans;
    // Arithmetic coding instead of Huffman.
    bool arithmetic = false;
    // A restart marker after every that many MCUs; none when 0.
    int restartInterval = 0;
    // Each component's horizontal and vertical sampling factors, when not empty.
    std::vector<std::pair<int, int>> sampling;
    int quality = 90;
    // Every sample's value (x, y, component), when set; otherwise a gradient or one colour.
    std::function<JSAMPLE(int, int, int)> sample;
};

// A progressive script of `count` valid scans: the DC of all components together, then single AC
// coefficients, component after component, each first sent `refinements` bits short and then
// refined bit by bit. Up to 1 + components x 63 x (1 + refinements) scans.
inline std::vector<jpeg_scan_info> singleCoefficientScans(int components, int count, int refinements = 0)
{
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k <= 63; ++k) {
            for (int bit = refinements; bit >= 0; --bit) {
                if (int(scans.size()) >= count)
                    return scans;
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.component_index[0] = c;
                scan.Ss = k;
                scan.Se = k;
                scan.Ah = bit == refinements ? 0 : bit + 1;
                scan.Al = bit;
                scans.push_back(scan);
            }
        }
    }
    return scans;
}

// A progressive script without successive approximation: the DC of all components together, then
// all AC coefficients of each component in one scan.
inline std::vector<jpeg_scan_info> bandScans(int components)
{
    std::vector<jpeg_scan_info> scans = singleCoefficientScans(components, 1);
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = c;
        scan.Ss = 1;
        scan.Se = 63;
        scans.push_back(scan);
    }
    return scans;
}

// Sequential scans of one component each.
inline std::vector<jpeg_scan_info> componentScans(int components)
{
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = c;
        scan.Se = 63;
        scans.push_back(scan);
    }
    return scans;
}

inline QByteArray jpeg(const Jpeg &spec)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(spec.width);
    cinfo.image_height = JDIMENSION(spec.height);
    cinfo.input_components = spec.components;
    cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    if (spec.fullResolution) {
        for (int c = 0; c < spec.components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    for (size_t c = 0; c < spec.sampling.size(); ++c) {
        cinfo.comp_info[c].h_samp_factor = spec.sampling[c].first;
        cinfo.comp_info[c].v_samp_factor = spec.sampling[c].second;
    }
    cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
    cinfo.restart_interval = unsigned(spec.restartInterval);
    if (spec.progressive)
        jpeg_simple_progression(&cinfo);
    if (!spec.scans.empty()) {
        cinfo.scan_info = spec.scans.data();
        cinfo.num_scans = int(spec.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(spec.width) * spec.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < spec.width; ++x) {
            for (int c = 0; c < spec.components; ++c) {
                const int gradient = c % 3 == 0 ? x * 255 / spec.width : c % 3 == 1 ? y * 255 / spec.height : 128;
                row[size_t(x) * spec.components + c] =
                    spec.sample ? spec.sample(x, y, c) : JSAMPLE(spec.uniform ? 60 + 50 * c : gradient);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// One JPEG segment: its marker, its length and its bytes.
inline QByteArray jpegSegment(uchar marker, const QByteArray &payload)
{
    const int length = int(payload.size()) + 2;
    return QByteArray(1, char(0xff)) + char(marker) + char(length >> 8) + char(length & 0xff) + payload;
}

// The JPEG with the segments put right after its SOI, before its own.
inline QByteArray jpegWithSegments(const QByteArray &jpeg, const QByteArray &segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// The segment repeated after SOI as often as the whole file stays within `size` bytes.
inline QByteArray jpegFilledWith(const QByteArray &jpeg, const QByteArray &segment, qsizetype size)
{
    return jpegWithSegments(jpeg, segment.repeated((size - jpeg.size()) / segment.size()));
}

// An APP1 Exif block whose first image directory holds only the orientation (1 to 8), big-endian.
inline QByteArray exifOrientation(int orientation)
{
    const QByteArray tiff = QByteArray("MM\0\x2a", 4) + be32(8) + QByteArray("\0\x01", 2)
        + QByteArray("\x01\x12\0\x03", 4) + be32(1) + QByteArray(1, '\0') + char(orientation) + QByteArray(2, '\0')
        + be32(0);
    return jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + tiff);
}

// The JPEG up to the end of its first scan, then EOI.
inline QByteArray jpegFirstScanOnly(const QByteArray &jpeg)
{
    const qsizetype second = jpeg.indexOf("\xff\xda", jpeg.indexOf("\xff\xda") + 2);
    return second < 0 ? jpeg : jpeg.left(second) + "\xff\xd9";
}

// LZW codes packed as a GIF decoder reads them: least significant bit first, each as wide as the
// decoder's table is at that point, in sub-blocks of at most 255 bytes ending with an empty one.
class GifCodes
{
public:
    explicit GifCodes(int minCodeSize) : m_min(minCodeSize) { reset(); }

    int clearCode() const { return 1 << m_min; }
    int endCode() const { return clearCode() + 1; }
    // The code the next entry of the table gets.
    int nextCode() const { return m_next; }

    void put(int code)
    {
        m_bits |= quint64(code) << m_count;
        m_count += m_width;
        while (m_count >= 8) {
            m_data += char(m_bits & 0xff);
            m_bits >>= 8;
            m_count -= 8;
        }
        if (code == clearCode()) {
            reset();
        } else if (code != endCode()) {
            // Every code but the first after a clear adds an entry, until the table is full.
            if (m_first)
                m_first = false;
            else if (m_next < 4096 && ++m_next >= 1 << m_width && m_width < 12)
                ++m_width;
        }
    }
    // The minimum code size, then the codes in sub-blocks.
    QByteArray blocks()
    {
        QByteArray data = m_data;
        if (m_count > 0)
            data += char(m_bits & 0xff);
        QByteArray out(1, char(m_min));
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray part = data.mid(at, 255);
            out += char(part.size()) + part;
        }
        return out + '\0';
    }

private:
    void reset()
    {
        m_width = m_min + 1;
        m_next = clearCode() + 2;
        m_first = true;
    }

    int m_min;
    int m_width = 0;
    int m_next = 0;
    bool m_first = true;
    QByteArray m_data;
    quint64 m_bits = 0;
    int m_count = 0;
};

// The pixels' palette indices LZW-coded, as GIF encoders do: a clear code first and whenever the
// table is full, the end code last.
inline QByteArray gifLzw(const std::vector<uchar> &indices, int minCodeSize)
{
    GifCodes codes(minCodeSize);
    // (prefix code, next index) -> code; the slots used are noted, so a reset clears only those.
    std::vector<int> table(size_t(4096) << 8, -1);
    std::vector<size_t> used;
    int next = codes.clearCode() + 2;
    codes.put(codes.clearCode());
    int current = -1;
    for (const uchar index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        const size_t slot = size_t(current) << 8 | index;
        if (table[slot] >= 0) {
            current = table[slot];
            continue;
        }
        codes.put(current);
        table[slot] = next++;
        used.push_back(slot);
        current = index;
        if (next == 4096) {
            codes.put(codes.clearCode());
            for (const size_t old : used)
                table[old] = -1;
            used.clear();
            next = codes.clearCode() + 2;
        }
    }
    if (current >= 0)
        codes.put(current);
    codes.put(codes.endCode());
    return codes.blocks();
}

struct GifFrame
{
    QRect rect;
    // One palette index per pixel of the rect, row after row.
    std::vector<uchar> indices;
    // The palette index shown as transparent, or none when negative.
    int transparent = -1;
    int delay = 10;
    bool interlaced = false;
};

inline QByteArray le16(int v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    return QByteArray(b, 2);
}

// A GIF89a of the frames on a screen of the given sides, with a global palette (padded to a power
// of two) and, for more than one frame, a looping application extension.
inline QByteArray gif(QSize screen, std::vector<QRgb> palette, const std::vector<GifFrame> &frames)
{
    int bits = 1;
    while ((1 << bits) < int(palette.size()))
        ++bits;
    palette.resize(size_t(1) << bits, 0);
    QByteArray out = QByteArray("GIF89a") + le16(screen.width()) + le16(screen.height()) + char(0x80 | (bits - 1))
        + '\0' + '\0';
    for (const QRgb colour : palette)
        out += QByteArray() + char(qRed(colour)) + char(qGreen(colour)) + char(qBlue(colour));
    if (frames.size() > 1)
        out += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("03010000") + '\0';
    for (const GifFrame &frame : frames) {
        out += QByteArray::fromHex("21f904") + char(frame.transparent >= 0 ? 0x09 : 0x08) + le16(frame.delay)
            + char(qMax(frame.transparent, 0)) + '\0';
        out += char(0x2c) + le16(frame.rect.left()) + le16(frame.rect.top()) + le16(frame.rect.width())
            + le16(frame.rect.height()) + char(frame.interlaced ? 0x40 : 0);
        std::vector<uchar> rows = frame.indices;
        if (frame.interlaced) {
            // Rows in the order of the four passes.
            rows.clear();
            const int w = frame.rect.width();
            constexpr int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
            for (const auto &pass : passes) {
                for (int y = pass[0]; y < frame.rect.height(); y += pass[1])
                    rows.insert(rows.end(), frame.indices.begin() + y * w, frame.indices.begin() + (y + 1) * w);
            }
        }
        out += gifLzw(rows, qMax(bits, 2));
    }
    return out + ';';
}

// A GIF of one frame filling the screen whose image data is the given code stream, as is.
inline QByteArray gifOfCodes(QSize screen, const QByteArray &blocks)
{
    return QByteArray("GIF89a") + le16(screen.width()) + le16(screen.height()) + char(0x80) + '\0' + '\0'
        + QByteArray::fromHex("ff0000" "0000ff") + char(0x2c) + le16(0) + le16(0) + le16(screen.width())
        + le16(screen.height()) + '\0' + blocks + ';';
}

// Codes that build the longest string the table holds (each code the one just added) and then
// send it again and again, `repeats` times: every code valid, every one thousands of pixels.
inline QByteArray gifLongestStrings(int repeats)
{
    GifCodes codes(2);
    codes.put(codes.clearCode());
    codes.put(0);
    while (codes.nextCode() < 4095)
        codes.put(codes.nextCode());
    // The table is full: no code adds an entry any more.
    codes.put(codes.nextCode());
    for (int i = 0; i < repeats; ++i)
        codes.put(4095);
    codes.put(codes.endCode());
    return codes.blocks();
}

} // namespace IconFixtures
