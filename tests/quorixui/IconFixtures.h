#pragma once

// Icon files made on the spot, for the icon tests and the icon benchmark: PNG chunks (text,
// profiles) inserted into a file, and JPEGs written by libjpeg with any component count, full or
// subsampled colour, progressive or with a scan script of their own.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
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
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (spec.fullResolution) {
        for (int c = 0; c < spec.components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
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
                row[size_t(x) * spec.components + c] = JSAMPLE(spec.uniform ? 60 + 50 * c : gradient);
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

} // namespace IconFixtures
