// Time and memory of refusing hostile app icons, each under the 1 MiB download cap (the WebP
// inputs are written by libwebp's tools, cwebp and img2webp, or by the icon tests' fixtures):
//   bench_icon_refusal [--guessing]
// prints one line per input: its size, whether it was accepted, the time and the growth of the
// process's peak resident memory. With --guessing it hands the compressed SVG alone to a reader
// that lets Qt guess the format from the content, as icons were read before, for comparison
// (expect seconds and a large peak).
//   bench_icon_refusal --write DIR [NAME...]   writes every input (or those named) to DIR
//   bench_icon_refusal FILE...          decodes the files one after another
//   bench_icon_refusal --together FILE...
// the last hands all the files at once to one cache's decoding threads, as a screen full of
// cards would, and waits for them all. Run each inside the test namespace (tests/netns-run),
// under `/usr/bin/time -v` for the whole process's peak, one fresh process per file.
#include "QuorixUI/AppIconCache.h"

#include "IconFixtures.h"
#include "WebPFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureSynchronizer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Deflates what `produce` writes, chunk by chunk, so the inflated form never sits in memory.
QByteArray deflated(int windowBits, const std::function<bool(QByteArray &)> &produce)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray chunk;
    char buffer[1 << 16];
    bool more = true;
    while (more) {
        chunk.clear();
        more = produce(chunk);
        stream.next_in = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_in = uInt(chunk.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, more ? Z_NO_FLUSH : Z_FINISH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A gzip-compressed SVG of `megabytes` of shapes: a few hundred kilobytes on the wire.
QByteArray svgzBomb(int megabytes)
{
    const QByteArray head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8192" height="8192">)";
    const QByteArray shape = R"(<path d="M0 0 L8192 8192 L0 8192 Z" fill="#ff0000" stroke="#00ff00"/>)";
    qint64 left = qint64(megabytes) * 1024 * 1024;
    bool started = false;
    return deflated(15 + 16, [&](QByteArray &chunk) {
        if (!started) {
            chunk = head;
            started = true;
            return true;
        }
        while (chunk.size() < (1 << 20) && left > 0) {
            chunk += shape;
            left -= shape.size();
        }
        if (left > 0)
            return true;
        chunk += "</svg>";
        return false;
    });
}

using IconFixtures::be32;
using IconFixtures::chunk;
using IconFixtures::Jpeg;

// A valid PNG of `side` by `side` RGBA pixels, all zero: a gigabyte of pixels in under 1 MiB.
QByteArray pngBomb(quint32 side)
{
    const QByteArray header = be32(side) + be32(side) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const qint64 row = qint64(side) * 4 + 1;
    qint64 rows = side;
    const QByteArray zeros(row, '\0');
    const QByteArray idat = deflated(15, [&](QByteArray &out) {
        for (int i = 0; i < 64 && rows > 0; ++i, --rows)
            out += zeros;
        return rows > 0;
    });
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

QByteArray gifHeader(quint16 side)
{
    QByteArray gif = QByteArray::fromHex("474946383961" "0100" "0100" "800000" "ff0000" "000000" "21f904" "01000000" "00"
                                           "2c" "0000" "0000" "0100" "0100" "00" "02" "02" "4401" "00" "3b");
    gif[6] = char(side & 0xff);
    gif[7] = char(side >> 8);
    gif[8] = char(side & 0xff);
    gif[9] = char(side >> 8);
    return gif;
}

QByteArray jpegClaiming(quint16 side)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    // The frame header (SOF0) carries the sides.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    jpeg[sof + 5] = char(side >> 8);
    jpeg[sof + 6] = char(side & 0xff);
    jpeg[sof + 7] = char(side >> 8);
    jpeg[sof + 8] = char(side & 0xff);
    return jpeg;
}

// An ordinary icon with as many compressed text chunks as fit under the download cap, each
// inflating to almost 8 MB, the most the decoder takes for one chunk.
QByteArray pngWithTexts(const QByteArray &icon, bool international)
{
    const QByteArray text(7'900'000, 'a');
    const QByteArray one = international ? IconFixtures::iTXt("Comment", text) : IconFixtures::zTXt("Comment", text);
    QByteArray chunks;
    while (icon.size() + chunks.size() + one.size() < 1024 * 1024 - 64)
        chunks += one;
    return IconFixtures::withChunks(icon, chunks);
}

// An ordinary animated GIF icon: frames of a gradient moving across the whole screen.
QByteArray ordinaryGif(int side, int frames)
{
    std::vector<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(qRgb(i, 255 - i, 128));
    std::vector<IconFixtures::GifFrame> all;
    for (int f = 0; f < frames; ++f) {
        IconFixtures::GifFrame frame{QRect(0, 0, side, side), {}};
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                frame.indices.push_back(uchar((x + y + 16 * f) * 255 / (2 * side)));
        }
        all.push_back(std::move(frame));
    }
    return IconFixtures::gif(QSize(side, side), palette, all);
}

// The longest-string code repeated until the file is `bytes` long: 12-bit codes, 255 bytes of
// them for every 256 in the file.
QByteArray gifLongest(QSize screen, qint64 bytes)
{
    return IconFixtures::gifOfCodes(screen, IconFixtures::gifLongestStrings(int((bytes - 6200) * 255 / 256 * 2 / 3)));
}

// The longest strings on a frame of the largest side, repeated for as long as the codes stay
// within the pixels the walk allows such a frame: the most a GIF icon may make the decoder do.
QByteArray gifAtPixelBound()
{
    const qint64 side = IconBytes::maxSide;
    const qint64 bound = side * side * IconBytes::gifPixelsPerFramePixel + IconBytes::gifExtraPixels;
    // The strings while the table fills, 1 to 4091 pixels long, then 4091 pixels a code.
    const qint64 filling = 1 + 4091 * 4092 / 2;
    return IconFixtures::gifOfCodes(QSize(int(side), int(side)),
                                    IconFixtures::gifLongestStrings(int((bound - filling) / 4091)));
}

// The JPEG with each scan's entropy-coded data cut to its first `keep` bytes. An arithmetic
// decoder is then given zeros, and with its statistics trained on the noise at the image's start
// decodes every later block as large coefficients all through the band.
QByteArray scansCutShort(const QByteArray &jpeg, int keep)
{
    QByteArray out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype scan = jpeg.indexOf("\xff\xda", at);
        if (scan < 0)
            return out + jpeg.mid(at);
        const qsizetype data = scan + 2 + ((uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]));
        // The data runs to the first marker that is neither a stuffed zero nor a restart.
        qsizetype next = data;
        while ((next = jpeg.indexOf('\xff', next)) >= 0
               && (jpeg[next + 1] == '\0' || (uchar(jpeg[next + 1]) >= 0xd0 && uchar(jpeg[next + 1]) <= 0xd7)))
            next += 2;
        QByteArray kept = jpeg.mid(data, std::min<qsizetype>(keep, next - data));
        while (kept.endsWith('\xff'))
            kept.chop(1);
        out += jpeg.mid(at, data - at) + kept;
        at = next;
    }
}

// A full-colour arithmetic-coded JPEG of one scan at quality 100: 64 blocks of black-and-white
// noise at the start of the top row, mid grey after them, each scan cut to its first kilobyte.
QByteArray arithmeticCutShort(int side)
{
    QRandomGenerator random(3);
    std::vector<JSAMPLE> noise(size_t(64) * 64 * 3);
    for (JSAMPLE &sample : noise)
        sample = random.bounded(2) ? 255 : 0;
    IconFixtures::Jpeg spec{.width = side, .height = side, .fullResolution = true, .arithmetic = true, .quality = 100};
    spec.sample = [&noise](int x, int y, int c) {
        return y < 8 && x < 8 * 64 ? noise[(size_t(x) * 8 + y) * 3 % noise.size() + c] : JSAMPLE(128);
    };
    return scansCutShort(IconFixtures::jpeg(spec), 1024);
}

QByteArray ordinaryPng(int side)
{
    QImage normal(side, side, QImage::Format_ARGB32);
    normal.fill(QColor(55, 185, 255));
    QByteArray icon;
    QBuffer buffer(&icon);
    buffer.open(QIODevice::WriteOnly);
    normal.save(&buffer, "PNG");
    return icon;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024 * 1024);
}

// A 64 x 64 JPEG with `segment` repeated before its own segments up to the download cap.
QByteArray jpegFilled(const QByteArray &segment)
{
    return IconFixtures::jpegFilledWith(IconFixtures::jpeg(Jpeg{.width = 64, .height = 64}), segment, 1024 * 1024);
}

// The picture written by one of libwebp's tools (cwebp, img2webp) with the options given, where
// "{in}" names the picture as a PNG file and "{out}" the file to write; empty when it fails.
QByteArray webPBy(const QString &program, const QImage &picture, const QStringList &options)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    const QString out = dir.filePath(QStringLiteral("out.webp"));
    picture.save(in);
    QStringList args;
    for (const QString &option : options)
        args << (option == QStringLiteral("{in}") ? in : option == QStringLiteral("{out}") ? out : option);
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return {};
    return readFile(out);
}

QByteArray cwebp(const QImage &picture, QStringList options)
{
    return webPBy(QStringLiteral("cwebp"), picture,
                  QStringList{QStringLiteral("-quiet")} + options
                      + QStringList{QStringLiteral("{in}"), QStringLiteral("-o"), QStringLiteral("{out}")});
}

// A gradient with a few shapes, the kind of picture an app icon is; transparent corners when
// `alpha`.
QImage iconPicture(int side, bool alpha)
{
    QImage picture(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const bool corner = alpha && (x + y < side / 4 || x + y > side * 7 / 4);
            line[x] = qRgba(x * 255 / side, y * 255 / side, ((x / 64 + y / 64) % 2) * 200, corner ? 0 : 255);
        }
    }
    return picture;
}

// A complete code over the whole green alphabet of a 10-bit colour cache (1304 symbols): 744
// of 10 bits and 560 of 11, the lengths sent as runs.
void fullGreenCode(WebPFixtures::BitWriter &w, int alphabet)
{
    std::vector<WebPFixtures::Token> tokens;
    const auto run = [&tokens](int length, int count) {
        tokens.push_back({length});
        for (int left = count - 1; left > 0;) {
            if (left >= 3) {
                const int repeat = std::min(left, 6);
                tokens.push_back({16, repeat - 3});
                left -= repeat;
            } else {
                tokens.push_back({length});
                --left;
            }
        }
    };
    run(10, 744);
    run(11, alphabet - 744);
    WebPFixtures::normalCode(w, tokens);
}

struct Input
{
    const char *file;
    const char *name;
    std::function<QByteArray()> make;
};

std::vector<Input> inputs()
{
    const int largest = AppIconCache::maxSourceSide;
    // Every component at full resolution and one colour throughout: the most coefficients for
    // the fewest bytes.
    const auto progressive = [](int side, int components, std::vector<jpeg_scan_info> scans = {}) {
        return IconFixtures::jpeg(Jpeg{side, side, components, scans.empty(), true, true, std::move(scans)});
    };
    // 1 + 3 x 63 x 11 = 2080 valid scans: every AC coefficient alone, sent bit by bit.
    const auto scans = [](int count) { return IconFixtures::singleCoefficientScans(3, count, 10); };
    const auto arithmetic = [](int side, int components, std::vector<jpeg_scan_info> scans = {}) {
        return IconFixtures::jpeg(Jpeg{side, side, components, scans.empty(), true, true, std::move(scans), true});
    };
    return {
        {"svgz", "gzip-compressed SVG (120 MiB inflated)", [] { return svgzBomb(120); }},
        {"png-15000", "PNG declaring 15000 x 15000", [] { return pngBomb(15000); }},
        {"gif-65535", "GIF declaring 65535 x 65535", [] { return gifHeader(65535); }},
        {"jpeg-65500", "JPEG declaring 65500 x 65500", [] { return jpegClaiming(65500); }},
        {"png-ztxt", "PNG, zTXt chunks of 8 MB inflated", [] { return pngWithTexts(ordinaryPng(512), false); }},
        {"png-itxt", "PNG, compressed iTXt of 8 MB", [] { return pngWithTexts(ordinaryPng(512), true); }},
        {"jpeg-8192-3", "progressive JPEG 8192, 3 components", [=] { return progressive(8192, 3); }},
        // Without successive approximation, which would take it over the cap.
        {"jpeg-8192-4", "progressive JPEG 8192, 4 components",
         [=] { return progressive(8192, 4, IconFixtures::bandScans(4)); }},
        {"jpeg-8192-scans", "progressive JPEG 8192, 2080 scans", [=] { return progressive(8192, 3, scans(2080)); }},
        {"gif-longest-1m", "GIF 16 x 16, longest strings, 1 MiB",
         [] { return gifLongest(QSize(16, 16), 1024 * 1024 - 16); }},
        {"gif-longest-100k", "GIF 16 x 16, longest strings, 100 KB", [] { return gifLongest(QSize(16, 16), 100'000); }},
        {"gif-longest-largest", "GIF largest, longest strings, 1 MiB",
         [=] { return gifLongest(QSize(largest, largest), 1024 * 1024 - 16); }},
        {"jpeg-arith-100", "arithmetic JPEG largest, 100 scans", [=] { return arithmetic(largest, 3, scans(100)); }},
        {"jpeg-arith-largest-3", "arithmetic JPEG largest, progression", [=] { return arithmetic(largest, 3); }},
        {"jpeg-arith-cut-largest", "arithmetic JPEG largest, cut short", [=] { return arithmeticCutShort(largest); }},
        // The worst still accepted: as many pixels or block visits as the walk allows.
        {"gif-largest-bound", "GIF largest, codes at the pixel bound", [] { return gifAtPixelBound(); }},
        {"jpeg-856-100", "progressive JPEG 856, 100 scans", [=] { return progressive(856, 3, scans(100)); }},
        {"jpeg-arith-696-100", "arithmetic JPEG 696, 100 scans", [=] { return arithmetic(696, 3, scans(100)); }},
        {"jpeg-arith-cut-872", "arithmetic JPEG 872, cut short", [] { return arithmeticCutShort(872); }},
        {"jpeg-arith-720-420", "arithmetic progressive JPEG 720, 4:2:0",
         [] { return IconFixtures::jpeg(Jpeg{720, 720, 3, true, false, true, {}, true}); }},
        {"png-largest", "PNG at the largest side, zeros", [=] { return pngBomb(quint32(largest)); }},
        {"jpeg-largest-3", "progressive JPEG largest, 3 components", [=] { return progressive(largest, 3); }},
        {"jpeg-largest-4", "progressive JPEG largest, 4 components", [=] { return progressive(largest, 4); }},
        {"jpeg-largest-100", "progressive JPEG largest, 100 scans", [=] { return progressive(largest, 3, scans(100)); }},
        {"jpeg-largest-scans", "progressive JPEG largest, 2080 scans", [=] { return progressive(largest, 3, scans(2080)); }},
        // Segments that Qt asks libjpeg to keep, and some it reads and forgets, filling 1 MiB.
        {"jpeg-com", "JPEG, 1 MiB of empty comments", [] { return jpegFilled(IconFixtures::jpegSegment(0xfe, {})); }},
        {"jpeg-exif", "JPEG, 1 MiB of Exif blocks",
         [] { return jpegFilled(IconFixtures::jpegSegment(0xe1, QByteArray("Exif\0\0", 6))); }},
        {"jpeg-app2", "JPEG, 1 MiB of empty APP2", [] { return jpegFilled(IconFixtures::jpegSegment(0xe2, {})); }},
        {"jpeg-app3", "JPEG, 1 MiB of empty APP3", [] { return jpegFilled(IconFixtures::jpegSegment(0xe3, {})); }},
        {"jpeg-dqt", "JPEG, 1 MiB of quantisation tables",
         [] { return jpegFilled(IconFixtures::jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x10'))); }},
        {"jpeg-dht", "JPEG, 1 MiB of empty Huffman tables",
         [] { return jpegFilled(IconFixtures::jpegSegment(0xc4, QByteArray(17, '\0'))); }},
        {"jpeg-dri", "JPEG, 1 MiB of restart intervals",
         [] { return jpegFilled(IconFixtures::jpegSegment(0xdd, QByteArray(2, '\0'))); }},
        {"jpeg-largest-4-first-of-4", "JPEG largest, 4 components, one scan of one", [=] {
             return IconFixtures::jpegFirstScanOnly(
                 IconFixtures::jpeg(Jpeg{largest, largest, 4, false, true, true, IconFixtures::componentScans(4)}));
         }},
        // Lossless WebP whose prefix codes name many groups: a table each, before any pixel.
        {"webp-groups-65536", "lossless WebP 1024, 65536 code groups",
         [] { return WebPFixtures::losslessWithGroups(1024, 1024, 65536, 11); }},
        {"webp-groups-2600", "lossless WebP 1024, 2600 code groups",
         [] { return WebPFixtures::losslessWithGroups(1024, 1024, 2600, 10); }},
        {"webp-groups-largest", "lossless WebP largest, 2600 code groups",
         [=] { return WebPFixtures::losslessWithGroups(largest, largest, 2600, 10); }},
        // Every group's green code as large as its alphabet allows: the largest tables, built
        // before the pixels run out.
        {"webp-groups-largest-full", "lossless WebP largest, 2600 full groups", [=] {
             WebPFixtures::Lossless image;
             image.width = image.height = largest;
             image.cacheBits = 10;
             for (int i = 0; i < 2600; ++i)
                 image.groupIndices.push_back(i);
             image.replaced = WebPFixtures::Lossless::Replaced{-1, 0, fullGreenCode};
             return WebPFixtures::file(image);
         }},
        {"webp-largest-lossy", "lossy WebP largest, alpha", [=] { return cwebp(iconPicture(largest, true), {"-q", "90"}); }},
        // Noise at the largest side, as many bytes as the cap allows: the most a lossy frame costs.
        {"webp-largest-lossy-noise", "lossy WebP largest, noise, 1 MB", [=] {
             QImage noise(largest, largest, QImage::Format_RGB32);
             QRandomGenerator random(5);
             for (int y = 0; y < largest; ++y)
                 random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), largest);
             return cwebp(noise, {"-size", "1040000", "-pass", "6"});
         }},
        {"webp-largest-lossless", "lossless WebP largest, alpha",
         [=] { return cwebp(iconPicture(largest, true), {"-lossless"}); }},
        {"webp-largest-animated", "animated WebP largest, 3 frames", [=] {
             return webPBy(QStringLiteral("img2webp"), iconPicture(largest, true),
                           {"-lossy", "{in}", "{in}", "{in}", "-o", "{out}"});
         }},
        {"png-512", "ordinary 512 x 512 PNG icon", [] { return ordinaryPng(512); }},
        {"webp-1024-lossy", "ordinary 1024 x 1024 lossy WebP", [] { return cwebp(iconPicture(1024, false), {"-q", "80"}); }},
        {"webp-1024-lossless", "ordinary 1024 lossless WebP, alpha",
         [] { return cwebp(iconPicture(1024, true), {"-lossless"}); }},
        {"jpeg-1024", "ordinary 1024 x 1024 JPEG icon", [] { return IconFixtures::jpeg(Jpeg{.width = 1024, .height = 1024}); }},
        {"jpeg-1024-progressive", "ordinary 1024 x 1024 progressive JPEG",
         [] { return IconFixtures::jpeg(Jpeg{.width = 1024, .height = 1024, .progressive = true}); }},
        {"jpeg-1024-restarts", "ordinary 1024 x 1024 JPEG, restarts",
         [] { return IconFixtures::jpeg(Jpeg{.width = 1024, .height = 1024, .restartInterval = 4}); }},
        {"gif-256-animated", "ordinary 256 x 256 GIF, 8 frames", [] { return ordinaryGif(256, 8); }},
    };
}

void measure(const char *name, const QByteArray &data)
{
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    const bool accepted = AppIconCache::decode(data).has_value();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%-38s %8.1f KiB  %-8s %9.3f ms  peak +%ld KiB\n", name, data.size() / 1024.0,
                accepted ? "accepted" : "refused", ms, peakKiB() - before);
}

} // namespace

// The reading that guessed the format from the content, sized and decoded as a thumbnail.
void measureGuessing(const QByteArray &data)
{
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    bool accepted = false;
    if (size.isValid() && size.width() <= AppIconCache::maxSourceSide && size.height() <= AppIconCache::maxSourceSide) {
        reader.setScaledSize(size.scaled(AppIconCache::iconPixels, AppIconCache::iconPixels, Qt::KeepAspectRatio));
        accepted = !reader.read().isNull();
    }
    std::printf("%-38s %8.1f KiB  %-8s %9.3f ms  peak +%ld KiB  (format guessed: %s)\n", "gzip-compressed SVG, guessing",
                data.size() / 1024.0, accepted ? "accepted" : "refused", timer.nsecsElapsed() / 1e6, peakKiB() - before,
                reader.format().constData());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--guessing"))) {
        measureGuessing(svgzBomb(120));
        return 0;
    }
    if (args.size() >= 2 && args.first() == QStringLiteral("--write")) {
        // --write DIR [NAME...]: all inputs, or those named.
        const QDir dir(args.at(1));
        dir.mkpath(QStringLiteral("."));
        const QStringList only = args.mid(2);
        for (const Input &input : inputs()) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(input.file)))
                continue;
            QFile file(dir.filePath(QString::fromLatin1(input.file)));
            if (!file.open(QIODevice::WriteOnly) || file.write(input.make()) < 0)
                return 1;
        }
        return 0;
    }
    if (!args.isEmpty() && args.first() == QStringLiteral("--together")) {
        args.removeFirst();
        std::vector<QByteArray> files;
        for (const QString &path : args)
            files.push_back(readFile(path));
        std::printf("peak before the inputs are decoded: %ld KiB\n", peakKiB());
        AppIconCache cache;
        QElapsedTimer timer;
        timer.start();
        QFutureSynchronizer<std::optional<AppIcon>> all;
        for (const QByteArray &data : files)
            all.addFuture(cache.decodeLater(data));
        all.waitForFinished();
        int accepted = 0;
        for (const QFuture<std::optional<AppIcon>> &future : all.futures())
            accepted += future.result().has_value();
        std::printf("%lld files at once: %d accepted, %.3f ms, peak at the end: %ld KiB\n", qlonglong(files.size()),
                    accepted, timer.nsecsElapsed() / 1e6, peakKiB());
        return 0;
    }
    if (!args.isEmpty()) {
        // One decode of each file; made before this process, so the peak is the decode's own.
        (void)AppIconCache();
        std::printf("peak before the inputs are decoded: %ld KiB\n", peakKiB());
        for (const QString &path : args)
            measure(qPrintable(QFileInfo(path).fileName()), readFile(path));
        std::printf("peak at the end: %ld KiB\n", peakKiB());
        return 0;
    }

    (void)AppIconCache();
    std::printf("peak before the inputs are decoded: %ld KiB\n", peakKiB());
    for (const Input &input : inputs())
        measure(input.name, input.make());
    std::printf("peak at the end: %ld KiB\n", peakKiB());
    return 0;
}
