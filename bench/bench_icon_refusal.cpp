// Time and memory of refusing hostile app icons, each under the 1 MiB download cap:
//   bench_icon_refusal [--guessing]
// prints one line per input: its size, whether it was accepted, the time and the growth of the
// process's peak resident memory. Run it inside the test namespace (tests/netns-run), under
// `/usr/bin/time -v` for the whole process's peak. With --guessing it hands the compressed SVG
// alone to a reader that lets Qt guess the format from the content, as icons were read before,
// for comparison (expect seconds and a large peak).
#include "QuorixUI/AppIconCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <functional>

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

quint32 crc(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body + be32(crc(body));
}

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
    const QByteArray svgz = svgzBomb(120);
    if (app.arguments().contains(QStringLiteral("--guessing"))) {
        measureGuessing(svgz);
        return 0;
    }
    const QByteArray png = pngBomb(15000);
    QImage normal(512, 512, QImage::Format_ARGB32);
    normal.fill(QColor(55, 185, 255));
    QByteArray icon;
    QBuffer buffer(&icon);
    buffer.open(QIODevice::WriteOnly);
    normal.save(&buffer, "PNG");

    std::printf("peak before the inputs are decoded: %ld KiB\n", peakKiB());
    measure("gzip-compressed SVG (120 MiB inflated)", svgz);
    measure("PNG declaring 15000 x 15000", png);
    measure("GIF declaring 65535 x 65535", gifHeader(65535));
    measure("JPEG declaring 65500 x 65500", jpegClaiming(65500));
    measure("ordinary 512 x 512 PNG icon", icon);
    std::printf("peak at the end: %ld KiB\n", peakKiB());
    return 0;
}
