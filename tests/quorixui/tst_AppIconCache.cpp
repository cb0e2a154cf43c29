#include "IconFixtures.h"
#include "PromoTestSupport.h"
#include "WebPFixtures.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/IconBytes.h"
#include "QuorixUI/WebPLossless.h"

#include <QColorSpace>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <zlib.h>

// Declared before the first QFETCH or QTest::addColumn that needs them.
Q_DECLARE_METATYPE(QuorixFakeService::Answer)

namespace {

const QColor kTop(255, 60, 90);
const QColor kBottom(40, 120, 255);

const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
                        R"(<rect width="64" height="64" fill="red"/></svg>)";

// A one-pixel GIF whose logical screen is `width` pixels wide.
QByteArray gif(quint16 width = 1)
{
    QByteArray bytes = QByteArray::fromHex("474946383961" "0100" "0100" "800000" "ff0000" "000000" "21f904" "01000000" "00"
                                           "2c" "0000" "0000" "0100" "0100" "00" "02" "02" "4401" "00" "3b");
    bytes[6] = char(width & 0xff);
    bytes[7] = char(width >> 8);
    return bytes;
}

// A GIF of one frame filling a screen of the given sides, in two colours, as the fixtures'
// encoder writes it.
QByteArray gifOf(QSize side)
{
    IconFixtures::GifFrame frame{QRect(QPoint(0, 0), side), {}};
    for (int i = 0; i < side.width() * side.height(); ++i)
        frame.indices.push_back(uchar(i % 3 == 0));
    return IconFixtures::gif(side, {kTop.rgb(), kBottom.rgb()}, {frame});
}

// A GIF of a 16 x 16 frame whose image data is the codes given, written at code size 2.
QByteArray gifOfCodes(const std::vector<int> &codes)
{
    IconFixtures::GifCodes stream(2);
    for (const int code : codes)
        stream.put(code);
    return IconFixtures::gifOfCodes(QSize(16, 16), stream.blocks());
}

// Code size 2: the clear code, the end code, and `count` codes of a colour (one pixel each).
std::vector<int> colourCodes(int count)
{
    std::vector<int> codes{4};
    for (int i = 0; i < count; ++i)
        codes.push_back(i % 2);
    codes.push_back(5);
    return codes;
}

// The GIF with another frame, of the given image data, put before its trailer.
QByteArray withFrame(const QByteArray &gif, QRect rect, const QByteArray &blocks)
{
    using IconFixtures::le16;
    return gif.chopped(1) + char(0x2c) + le16(rect.left()) + le16(rect.top()) + le16(rect.width())
        + le16(rect.height()) + '\0' + blocks + ';';
}

// Animated and interlaced GIFs written by ImageMagick: another encoder than the fixtures' own.
const QByteArray kImageMagickAnimated = QByteArray::fromBase64(
    "R0lGODlhGAAYAPAAAP88WgAAACH5BAEKAAEAIf8LTkVUU0NBUEUyLjADAQAAACwAAAAAGAAYAAACNIyPqcvtDxGYM0qKQcy8"
    "tg5+IMeMoWJ2aKpebJa8pCt7R42t9YJrvCx6OYSQkeWWOyqXjAIAIfkEAQoAAQAsAAAAABgAGACAKHj/AAAAAi+Mj6nL7Q9j"
    "A7TaCxjeVfPtfVcodks5nqiprGziUiQ6l7V4fzm3g6orCQqHxGKgAAAh+QQACgAAACwAAAAAGAAYAIT/AAD0AAvpABbeACHT"
    "ACzIADe8AEOxAE6mAFmbAGSQAG+FAHp6AIVvAJBkAJtZAKZOALFDALw3AMgsANMhAN4WAOkLAPQAAP8AAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAFmiAgjmRpjkGqrmyrCnAsz3Q83Hiu7zjh/8Cg8FcoGo/IpNHAbDqf0OZhSq1ar1SEdsvtereJsHhMLosV"
    "6LR6zU4v3vC4fA5n2O/4vP7e6Pv/gIF+DoSFhoeIhQ+LjI2Oj4wQkpOUlZaTEZmam5ydmhKgoaKjpKETp6ipqquoFK6vsLGy"
    "rxW1tre4ubYWvL2+v8C9F8PExcbHxCEAOw==");
const QByteArray kImageMagickInterlaced = QByteArray::fromBase64(
    "R0lGODlhKAAeAPQAAAkJfBISdxoacyMjbiwsajU1Zj4+YUZGXU9PWFhYVGFhT2pqS3JyR3t7QoSEPo2NOZWVNZ6eMaenLLm5"
    "I7CwKMHBH8rKGtPTFtzcEuXlDe3tCfb2BP//AAAAgAAAAAAAACH5BAAAAAAALAAAAAAoAB4AQAX+ICeOZGmeKDmtbOu+cNwy"
    "dG3feK7bRO//wKBw+MMYj8ikcslEQp7QqHRKrUYR2Kx2y+16tYCweEwum89jjXrNbrvfcLZlTq/b7/h8XcLv+/+AgYJ+DoWG"
    "h4iJiouHCo6PkJGSk5SQBpeYmZqbnJ2ZAqChoqOkpaaiG6mqq6ytrq+rGbKztLW2t7i0F7u8vb6/wMG9FcTFxsfIycrGFM3O"
    "z9DR0tPPEdbX2Nna29zYD9/g4eLj5OXhDejp6uvs7e7qC/Hy8/T19vfzCfr7/P3+/wD5HRhIsKDBgwgTFizAsKHDhxAjSnQ4"
    "oKLFixgzatx4MYDHjyBDihxJEmSHkygIU6pcybJlyhAAOw==");

QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kTop);
    return image;
}

// The image as Qt decodes the whole file, in the thumbnail's pixel format.
QImage plainlyDecoded(const QByteArray &data)
{
    return QImage::fromData(data).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The same pixels, without the colour profile that only tags them: the walk drops profiles.
QImage untagged(QImage image)
{
    image.setColorSpace(QColorSpace());
    return image;
}

// A one-pixel PNG made of the given chunks after the signature.
QByteArray pngOf(const QByteArray &chunks)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunks;
}

QByteArray pngHeader(quint32 width = 1, quint32 height = 1)
{
    using IconFixtures::be32;
    return IconFixtures::chunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\0\0\0", 5));
}

QByteArray pngPixel()
{
    return IconFixtures::chunk("IDAT", IconFixtures::zlib(QByteArray("\0\xff\0\0\xff", 5)));
}

QByteArray pngEnd()
{
    return IconFixtures::chunk("IEND", {});
}

// The JPEG with the two bytes at the first occurrence of `marker` plus `offset` replaced.
QByteArray jpegEdited(QByteArray jpeg, const char *marker, int offset, const QByteArray &bytes)
{
    const qsizetype at = jpeg.indexOf(QByteArray(marker, 2));
    Q_ASSERT(at > 0);
    jpeg.replace(at + offset, bytes.size(), bytes);
    return jpeg;
}

QByteArray jpegInserted(QByteArray jpeg, const char *beforeMarker, const QByteArray &bytes)
{
    return jpeg.insert(jpeg.indexOf(QByteArray(beforeMarker, 2)), bytes);
}

// The picture the WebP encoders are given: a gradient with a bar, transparent at the top left
// and half transparent along the bottom when `alpha`; `variant` makes the frames of an
// animation differ.
QImage webPSource(bool alpha, int variant = 0)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int a = 255;
            if (alpha && x + y < 20)
                a = 0;
            else if (alpha && y >= 40)
                a = 128;
            image.setPixel(x, y, qRgba((x * 4 + variant * 80) % 256, y * 5, 200 - variant * 60, a));
        }
    }
    for (int y = 10 + variant * 4; y < 18 + variant * 4; ++y) {
        for (int x = 8; x < 56; ++x)
            image.setPixel(x, y, qRgba(20, 240, 30, 255));
    }
    return image;
}

// The three sources as an animated GIF of three colours, one of them transparent.
QByteArray webPSourceGif()
{
    std::vector<IconFixtures::GifFrame> frames;
    for (int n = 0; n < 3; ++n) {
        IconFixtures::GifFrame frame{QRect(0, 0, 64, 48), {}, 2};
        const QImage source = webPSource(true, n);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x)
                frame.indices.push_back(qAlpha(source.pixel(x, y)) < 255 ? 2 : qGreen(source.pixel(x, y)) > 200);
        }
        frames.push_back(frame);
    }
    return IconFixtures::gif(QSize(64, 48), {kTop.rgb(), kBottom.rgb(), 0}, frames);
}

// What a real encoder makes of the WebP sources: `arguments` name the sources as "{0}" to "{2}"
// (frames of webPSource(true, n)), "{opaque}" (webPSource(false)), "{profiled}" (the first
// frame with a colour profile), "{gif}" (the three frames
// as a GIF) and the file to write as "{out}". Empty when the program fails.
QByteArray encodedBy(const QString &program, const QStringList &arguments, const QImage &opaque = webPSource(false))
{
    QTemporaryDir dir;
    QHash<QString, QString> names;
    for (int n = 0; n < 3; ++n) {
        const QString name = dir.filePath(QStringLiteral("frame%1.png").arg(n));
        webPSource(true, n).save(name);
        names.insert(QStringLiteral("{%1}").arg(n), name);
    }
    names.insert(QStringLiteral("{profiled}"), dir.filePath(QStringLiteral("profiled.png")));
    QImage profiled = webPSource(true);
    profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    profiled.save(names.value(QStringLiteral("{profiled}")));
    names.insert(QStringLiteral("{opaque}"), dir.filePath(QStringLiteral("opaque.png")));
    opaque.save(names.value(QStringLiteral("{opaque}")));
    names.insert(QStringLiteral("{gif}"), dir.filePath(QStringLiteral("frames.gif")));
    QFile gifFile(names.value(QStringLiteral("{gif}")));
    if (!gifFile.open(QIODevice::WriteOnly))
        return {};
    gifFile.write(webPSourceGif());
    gifFile.close();
    const QString out = dir.filePath(QStringLiteral("out.webp"));
    names.insert(QStringLiteral("{out}"), out);
    QStringList args;
    for (const QString &argument : arguments)
        args << names.value(argument, argument);
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.readAllStandardError();
        return {};
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray cwebp(const QStringList &options, const QImage &image)
{
    return encodedBy(QStringLiteral("cwebp"), QStringList{QStringLiteral("-quiet")} + options
                         + QStringList{QStringLiteral("{opaque}"), QStringLiteral("-o"), QStringLiteral("{out}")},
                     image);
}

// Pillow saving the first source, or all three as an animation.
const char *const kPillow = R"(
import sys
from PIL import Image
mode, out, *sources = sys.argv[1:]
frames = [Image.open(s).convert("RGBA") for s in sources]
if mode == "lossy":
    frames[0].save(out, "WEBP", quality=80)
elif mode == "lossless":
    frames[0].save(out, "WEBP", lossless=True)
else:
    frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], duration=100, loop=0, quality=80)
)";

// The mean difference of the channels of two premultiplied images of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 255;
    qint64 total = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            total += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                + qAbs(qAlpha(p) - qAlpha(q));
        }
    }
    return double(total) / (4.0 * x.width() * x.height());
}

// A WebP file's chunks: each chunk's offset in the file, by type, in order (nested ones too).
QList<QPair<QByteArray, qsizetype>> webPChunks(const QByteArray &file, qsizetype from = 12, qsizetype to = -1)
{
    QList<QPair<QByteArray, qsizetype>> chunks;
    const qsizetype end = to < 0 ? file.size() : to;
    for (qsizetype at = from; at + 8 <= end;) {
        const QByteArray type = file.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        chunks.append({type, at});
        if (type == "ANMF")
            chunks += webPChunks(file, at + 8 + 16, at + 8 + size);
        at += 8 + size + (size % 2);
    }
    return chunks;
}

qsizetype webPChunkAt(const QByteArray &file, const char *type, int nth = 0)
{
    for (const auto &[name, at] : webPChunks(file)) {
        if (name == type && nth-- == 0)
            return at;
    }
    return -1;
}

// The file with the little-endian value of `bytes` bytes at `at` replaced.
QByteArray webPEdited(QByteArray file, qsizetype at, quint32 value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        file[at + i] = char(value >> (8 * i));
    return file;
}

// The file with `count` bytes at `at` removed or (count < 0) zero bytes inserted, and its RIFF
// size set to match.
QByteArray webPResized(QByteArray file, qsizetype at, qsizetype count)
{
    if (count > 0)
        file.remove(at, count);
    else
        file.insert(at, QByteArray(-count, '\0'));
    return webPEdited(file, 4, quint32(file.size() - 8));
}

} // namespace

class tst_AppIconCache : public QObject
{
    Q_OBJECT

private:
    QuorixFakeService fake_;
    QByteArray png_;

    std::unique_ptr<AppIconCache> cache(qint64 maxBytes = 1024 * 1024) const
    {
        AppIconCache::Config config;
        config.extraCaCertificates = fake_.caCertificates();
        config.maxBytes = maxBytes;
        return std::make_unique<AppIconCache>(config);
    }
    QUrl at(const char *path) const
    {
        QUrl url = fake_.baseUrl();
        url.setPath(QString::fromLatin1(path));
        return url;
    }
    int requestsFor(const QByteArray &path) const
    {
        int n = 0;
        for (const QuorixFakeService::Request &request : fake_.requests())
            n += request.path() == path;
        return n;
    }
    // Asks for the icon and waits for its load to end; returns whether it loaded.
    static bool load(AppIconCache &cache, const QUrl &url)
    {
        QSignalSpy ended(&cache, &AppIconCache::loadEnded);
        if (cache.icon(url))
            return true;
        if (!ended.wait(PromoTest::wait))
            return false;
        return ended.first().at(1).toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(fake_.start(), qPrintable(fake_.errorString()));
        png_ = PromoTest::iconPng(kTop, kBottom);
    }
    void init() { fake_.reset(); }

    // Two cards asking before the first load ends share one download and the same icon; a later
    // request is served from the cache without a download.
    void oneDownloadPerLink()
    {
        fake_.answer("GET", "/icon.png", PromoTest::file(png_));
        auto icons = cache();
        QSignalSpy ended(icons.get(), &AppIconCache::loadEnded);
        QVERIFY(!icons->icon(at("/icon.png")));
        QVERIFY(icons->isLoading(at("/icon.png")));
        QVERIFY(!icons->icon(at("/icon.png")));
        QVERIFY(ended.wait(PromoTest::wait));
        QTest::qWait(50);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(1).toBool(), true);
        QCOMPARE(requestsFor("/icon.png"), 1);
        QVERIFY(!icons->isLoading(at("/icon.png")));

        const std::optional<AppIcon> icon = icons->cached(at("/icon.png"));
        QVERIFY(icon);
        QCOMPARE(icon->image.size(), QSize(AppIconCache::iconPixels, AppIconCache::iconPixels));
        QVERIFY(icon->glow);
        QCOMPARE(icon->glow->size(), QSize(AppIconCache::glowSourcePixels, AppIconCache::glowSourcePixels));
        QCOMPARE(icons->icon(at("/icon.png")), icon);
        QCOMPARE(requestsFor("/icon.png"), 1);
    }

    // Nothing is cached for a failed load, so the next request downloads again.
    void failuresGiveNothingAndAreNotRemembered_data()
    {
        QTest::addColumn<QuorixFakeService::Answer>("answer");
        QTest::addColumn<qint64>("maxBytes");
        QuorixFakeService::Answer missing = PromoTest::file("nope", "text/plain");
        missing.status = 404;
        QTest::newRow("404") << missing << qint64(1024 * 1024);
        QTest::newRow("not an image") << PromoTest::file("<html>hello</html>", "text/html") << qint64(1024 * 1024);
        QuorixFakeService::Answer moved = PromoTest::file({});
        moved.status = 302;
        moved.headers = {{"Location", "/icon-elsewhere.png"}};
        QTest::newRow("redirect not followed") << moved << qint64(1024 * 1024);
        QTest::newRow("larger than the limit, announced") << PromoTest::file(QByteArray(1024 * 1024 + 1, 'x'))
                                                          << qint64(1024 * 1024);
        QuorixFakeService::Answer unannounced = PromoTest::file(QByteArray(1024 * 1024 + 4096, 'x'));
        unannounced.withoutLength = true;
        QTest::newRow("larger than the limit, unannounced") << unannounced << qint64(1024 * 1024);
        // A real icon refused only because of the limit: the limit is what refuses it.
        QTest::newRow("real icon over a small limit") << PromoTest::file(PromoTest::iconPng(kTop, kBottom))
                                                      << qint64(1000);
    }
    void failuresGiveNothingAndAreNotRemembered()
    {
        QFETCH(QuorixFakeService::Answer, answer);
        QFETCH(qint64, maxBytes);
        fake_.answer("GET", "/bad", answer);
        fake_.answer("GET", "/icon-elsewhere.png", PromoTest::file(png_));
        auto icons = cache(maxBytes);
        QVERIFY(!load(*icons, at("/bad")));
        QVERIFY(!icons->cached(at("/bad")));
        QVERIFY(!icons->isLoading(at("/bad")));
        QCOMPARE(requestsFor("/icon-elsewhere.png"), 0);
        QVERIFY(!load(*icons, at("/bad")));
        QCOMPARE(requestsFor("/bad"), 2);
    }

    // Only https links are fetched: nothing is sent for any other, and the load still ends.
    void refusedSchemes_data()
    {
        QTest::addColumn<QString>("link");
        const QString port = QString::number(fake_.baseUrl().port());
        QTest::newRow("http to loopback") << QStringLiteral("http://127.0.0.1:%1/icon.png").arg(port);
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%1/icon.png").arg(port);
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
        QTest::newRow("https with user info") << QStringLiteral("https://user:pw@127.0.0.1:%1/icon.png").arg(port);
    }
    void refusedSchemes()
    {
        QFETCH(QString, link);
        fake_.answer("GET", "/icon.png", PromoTest::file(png_));
        auto icons = cache();
        QVERIFY(!load(*icons, QUrl(link)));
        QVERIFY(!icons->cached(QUrl(link)));
        QTest::qWait(100);
        QCOMPARE(fake_.requests().size(), 0);
    }

    // An icon is a raster image told by its first bytes: every other format is refused, even one
    // that Qt could decode, and whatever the server says its type is.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << PromoTest::iconPng(kTop, kBottom, 64) << QByteArray("png");
        QTest::newRow("jpeg") << encoded(filled(64, 32), "JPEG") << QByteArray("jpeg");
        QTest::newRow("gif") << gif() << QByteArray("gif");
        QTest::newRow("svg") << kSvg << QByteArray();
        QTest::newRow("gzip-compressed svg") << gzip(kSvg) << QByteArray();
        QTest::newRow("svg behind a byte-order mark") << QByteArray("\xef\xbb\xbf") + kSvg << QByteArray();
        QTest::newRow("bmp") << encoded(filled(8, 8), "BMP") << QByteArray();
        QTest::newRow("xpm") << encoded(filled(8, 8), "XPM") << QByteArray();
        QTest::newRow("ppm") << encoded(filled(8, 8), "PPM") << QByteArray();
        QTest::newRow("ico") << encoded(filled(16, 16), "ICO") << QByteArray();
        // Qt reads TIFF here too; an icon is never one.
        QVERIFY(QImageReader::supportedImageFormats().contains("tiff"));
        QTest::newRow("tiff") << encoded(filled(8, 8), "TIFF") << QByteArray();
        QTest::newRow("png signature cut short") << QByteArray("\x89PNG\r\n") << QByteArray();
        QTest::newRow("webp") << cwebp({"-q", "80"}, filled(16, 16)) << QByteArray("webp");
    }
    void formats()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, format);
        QCOMPARE(AppIconCache::rasterFormat(data).value_or(QByteArray()), format);
        if (format.isEmpty()) {
            QVERIFY(!AppIconCache::thumbnail(data, AppIconCache::iconPixels));
            QVERIFY(!AppIconCache::decode(data));
        } else {
            QVERIFY(AppIconCache::decode(data));
        }
    }

    // A header that declares a side beyond the limit is refused before a pixel is decoded, in
    // every accepted format, even when the image itself would be small.
    void declaredSides_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("thumbnail");
        // Store icons are 1024 pixels square; twice that is the most an icon may claim.
        const int limit = 2048;
        QCOMPARE(AppIconCache::maxSourceSide, limit);
        QTest::newRow("png at the limit") << PromoTest::png(filled(limit, 2)) << QSize(256, 1);
        QTest::newRow("png strip beyond the limit") << PromoTest::png(filled(limit + 1, 1)) << QSize();
        QTest::newRow("jpeg at the limit") << encoded(filled(8, limit), "JPEG") << QSize(1, 256);
        QTest::newRow("jpeg strip beyond the limit") << encoded(filled(1, limit + 1), "JPEG") << QSize();
        QTest::newRow("gif screen at the limit") << gif(quint16(limit)) << QSize(256, 1);
        QTest::newRow("gif screen beyond the limit") << gif(quint16(limit + 1)) << QSize();
        QTest::newRow("webp, lossy, at the limit") << cwebp({"-q", "50"}, filled(limit, 2)) << QSize(256, 1);
        QTest::newRow("webp, lossy, beyond the limit") << cwebp({"-q", "50"}, filled(limit + 1, 2)) << QSize();
        QTest::newRow("webp, lossless, at the limit") << cwebp({"-lossless"}, filled(2, limit)) << QSize(1, 256);
        QTest::newRow("webp, lossless, beyond the limit") << cwebp({"-lossless"}, filled(2, limit + 1)) << QSize();
        QTest::newRow("webp, animated, beyond the limit")
            << encodedBy(QStringLiteral("sh"),
                         {"-c", "convert -size 2049x2 xc:red \"$1.png\" && img2webp \"$1.png\" \"$1.png\" -o \"$1\"", "sh", "{out}"})
            << QSize();
        // Sides that no decoder could hold, over a few bytes of body.
        QByteArray huge = PromoTest::png(filled(4, 4));
        huge.replace(16, 8, QByteArray::fromHex("0001869f0001869f"));
        QTest::newRow("png claiming 99999 squared") << huge << QSize();
    }
    void declaredSides()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, thumbnail);
        const std::optional<QImage> image = AppIconCache::thumbnail(data, AppIconCache::iconPixels);
        QCOMPARE(image ? image->size() : QSize(), thumbnail);
        // Refused by the walk of the bytes already, not only by the decoder's header.
        QCOMPARE(IconBytes::check(data).has_value(), thumbnail.isValid());
    }

    // Ordinary icons look the same as when Qt decodes the whole file: the walk of the bytes
    // keeps all that shows, palette transparency included.
    void ordinaryIconsLookTheSame_data()
    {
        using IconFixtures::Jpeg;
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("png") << PromoTest::iconPng(kTop, kBottom, 64);
        QImage indexed(16, 8, QImage::Format_Indexed8);
        indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128)});
        for (int y = 0; y < indexed.height(); ++y) {
            for (int x = 0; x < indexed.width(); ++x)
                indexed.setPixel(x, y, uint((x + y) % 3));
        }
        QTest::newRow("png with palette and transparency") << PromoTest::png(indexed);
        QTest::newRow("jpeg, baseline") << IconFixtures::jpeg(Jpeg{.width = 64, .height = 48});
        QTest::newRow("jpeg, progressive") << IconFixtures::jpeg(Jpeg{.width = 64, .height = 48, .progressive = true});
        QTest::newRow("jpeg, grey") << IconFixtures::jpeg(Jpeg{.width = 40, .height = 40, .components = 1});
        QTest::newRow("jpeg, cmyk") << IconFixtures::jpeg(Jpeg{.width = 40, .height = 40, .components = 4});
        // An Exif block (upright), a colour profile in two chunks and a comment, as cameras and
        // editors write them.
        const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        const auto profileChunk = [&profile](int n) {
            const QByteArray part = n == 1 ? profile.left(profile.size() / 2) : profile.mid(profile.size() / 2);
            return IconFixtures::jpegSegment(0xe2, QByteArray("ICC_PROFILE\0", 12) + char(n) + char(2) + part);
        };
        QTest::newRow("jpeg, Exif, profile and comment")
            << IconFixtures::jpegWithSegments(IconFixtures::jpeg(Jpeg{.width = 48, .height = 40}),
                                              IconFixtures::exifOrientation(1) + profileChunk(1) + profileChunk(2)
                                                  + IconFixtures::jpegSegment(0xfe, "made by hand"));
        QByteArray progressive;
        {
            QBuffer buffer(&progressive);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            writer.setOptimizedWrite(true);
            QImage image(48, 48, QImage::Format_RGB32);
            image.fill(kBottom);
            writer.write(image);
        }
        QTest::newRow("jpeg, progressive, written by Qt") << progressive;
        // Restart markers stand inside a scan's data; the walk goes on over them.
        QTest::newRow("jpeg, restart markers")
            << IconFixtures::jpeg(Jpeg{.width = 64, .height = 48, .restartInterval = 1});
        QTest::newRow("jpeg, progressive, restart markers")
            << IconFixtures::jpeg(Jpeg{.width = 64, .height = 48, .progressive = true, .restartInterval = 2});
        QTest::newRow("jpeg, full colour, restart markers")
            << IconFixtures::jpeg(Jpeg{.width = 40, .height = 40, .fullResolution = true, .restartInterval = 3});
        QTest::newRow("jpeg, arithmetic, progressive")
            << IconFixtures::jpeg(Jpeg{.width = 64, .height = 48, .progressive = true, .arithmetic = true});
        QTest::newRow("gif") << gif();
        QTest::newRow("gif, two colours") << gifOf(QSize(12, 7));
        // Every colour of a full palette in noise: the table fills and is cleared again and again.
        std::vector<QRgb> palette;
        for (int i = 0; i < 256; ++i)
            palette.push_back(qRgb(i, (i * 7) % 256, 255 - i));
        IconFixtures::GifFrame noise{QRect(0, 0, 80, 60), {}};
        for (int i = 0; i < 80 * 60; ++i)
            noise.indices.push_back(uchar((i * 2654435761u) >> 24));
        QTest::newRow("gif, 256 colours") << IconFixtures::gif(QSize(80, 60), palette, {noise});
        IconFixtures::GifFrame interlaced = noise;
        interlaced.interlaced = true;
        QTest::newRow("gif, interlaced") << IconFixtures::gif(QSize(80, 60), palette, {interlaced});
        // Frames smaller than the screen, placed inside it, with a transparent colour.
        std::vector<IconFixtures::GifFrame> frames;
        for (int f = 0; f < 3; ++f) {
            IconFixtures::GifFrame frame{QRect(2 + 4 * f, 3 + f, 10, 8), {}, 2};
            for (int i = 0; i < 80; ++i)
                frame.indices.push_back(uchar((i + f) % 3));
            frames.push_back(frame);
        }
        QTest::newRow("gif, animated, transparent")
            << IconFixtures::gif(QSize(24, 16), {kTop.rgb(), kBottom.rgb(), qRgb(0, 0, 0)}, frames);
        // A screen of no sides takes the first frame's extent.
        QByteArray unsized = gifOf(QSize(9, 5));
        unsized.replace(6, 4, QByteArray(4, '\0'));
        QTest::newRow("gif, screen without sides") << unsized;
        QTest::newRow("gif, animated, by ImageMagick") << kImageMagickAnimated;
        QTest::newRow("gif, interlaced, by ImageMagick") << kImageMagickInterlaced;
    }
    void ordinaryIconsLookTheSame()
    {
        QFETCH(QByteArray, data);
        const std::optional<AppIcon> icon = AppIconCache::decode(data);
        QVERIFY(icon);
        const QImage expected = plainlyDecoded(data);
        QVERIFY(!expected.isNull());
        QVERIFY(!icon->image.colorSpace().isValid());
        QCOMPARE(icon->image, untagged(expected));
    }

    // Text, profile and animation chunks never reach the decoder, whatever they inflate to: the
    // icon decodes as if they were not there.
    void pngAncillaryChunksDropped_data()
    {
        using IconFixtures::chunk;
        QTest::addColumn<QByteArray>("chunks");
        QTest::newRow("zTXt") << IconFixtures::zTXt("Comment", "a compressed comment");
        QTest::newRow("iTXt, compressed") << IconFixtures::iTXt("Comment", "a compressed comment");
        QTest::newRow("tEXt") << chunk("tEXt", QByteArray("Comment\0plain", 13));
        QTest::newRow("iCCP") << IconFixtures::iCCP(QColorSpace(QColorSpace::AdobeRgb).iccProfile());
        QTest::newRow("APNG animation control")
            << chunk("acTL", IconFixtures::be32(1) + IconFixtures::be32(0));
        // Each one inflates to almost 8 MB, as much as the decoder takes for one chunk.
        QByteArray bombs;
        for (int i = 0; i < 6; ++i)
            bombs += IconFixtures::zTXt("Comment" + QByteArray::number(i), QByteArray(7'900'000, ' '));
        QTest::newRow("zTXt, six of 8 MB") << bombs;
    }
    void pngAncillaryChunksDropped()
    {
        QFETCH(QByteArray, chunks);
        const QByteArray plain = PromoTest::iconPng(kTop, kBottom, 64);
        const QByteArray hostile = IconFixtures::withChunks(plain, chunks);
        QVERIFY(hostile.size() < 1024 * 1024);
        QCOMPARE(IconBytes::checkPng(hostile)->data, IconBytes::checkPng(plain)->data);

        const std::optional<AppIcon> icon = AppIconCache::decode(hostile);
        QVERIFY(icon);
        QCOMPARE(icon->image, plainlyDecoded(plain));
        QCOMPARE(icon->image.textKeys(), QStringList());
        QVERIFY(icon->image.colorSpace() != QColorSpace(QColorSpace::AdobeRgb));
    }

    // A PNG whose chunk structure is broken is refused before any decoder reads it.
    void malformedPngRefused_data()
    {
        using IconFixtures::chunk;
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no header chunk first")
            << pngOf(chunk("gAMA", IconFixtures::be32(45455)) + pngHeader() + pngPixel() + pngEnd());
        QTest::newRow("header's bytes in another chunk")
            << pngOf(chunk("teXt", pngHeader().mid(8, 13)) + pngPixel() + pngEnd());
        QTest::newRow("header of the wrong length")
            << pngOf(chunk("IHDR", QByteArray::fromHex("000000010000000108060000000000")) + pngPixel() + pngEnd());
        QTest::newRow("second header") << pngOf(pngHeader() + pngHeader() + pngPixel() + pngEnd());
        QTest::newRow("zero width") << pngOf(pngHeader(0, 1) + pngPixel() + pngEnd());
        QTest::newRow("no image data") << pngOf(pngHeader() + pngEnd());
        QTest::newRow("no end chunk") << pngOf(pngHeader() + pngPixel());
        QTest::newRow("end chunk with data") << pngOf(pngHeader() + pngPixel() + chunk("IEND", "x"));
        QTest::newRow("cut inside a chunk") << pngOf(pngHeader() + pngPixel()).chopped(3);
        QByteArray longer = pngOf(pngHeader() + pngPixel() + pngEnd());
        longer.replace(33, 4, IconFixtures::be32(0x7fff0000));
        QTest::newRow("chunk longer than the file") << longer;
        QTest::newRow("unknown critical chunk") << pngOf(pngHeader() + chunk("QUUX", "x") + pngPixel() + pngEnd());
        QTest::newRow("chunk type not letters") << pngOf(pngHeader() + chunk("te1t", "x") + pngPixel() + pngEnd());
    }
    void malformedPngRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(AppIconCache::decode(pngOf(pngHeader() + pngPixel() + pngEnd())));
        QVERIFY(!IconBytes::checkPng(data));
        QVERIFY(!AppIconCache::decode(data));
    }

    // A JPEG whose markers do not walk cleanly from SOI to EOI is refused.
    void malformedJpegRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray jpeg = IconFixtures::jpeg(IconFixtures::Jpeg{.width = 16, .height = 16});
        QTest::newRow("cut before the end") << jpeg.chopped(2);
        QTest::newRow("cut inside the scan") << jpeg.left(jpeg.size() - 20);
        const QByteArray progressive = IconFixtures::jpeg(IconFixtures::Jpeg{.width = 16, .height = 16, .progressive = true});
        const qsizetype secondScan = progressive.indexOf("\xff\xda", progressive.indexOf("\xff\xda") + 2);
        QTest::newRow("cut between scans") << progressive.left(secondScan);
        QTest::newRow("segment longer than the file") << jpegEdited(jpeg, "\xff\xdb", 2, "\xff\xff");
        QTest::newRow("segment length below 2") << jpegEdited(jpeg, "\xff\xdb", 2, QByteArray("\0\1", 2));
        QTest::newRow("bytes between segments") << jpegInserted(jpeg, "\xff\xdb", "xx");
        // Read as a segment with a length, the bytes after it would be a valid one.
        QTest::newRow("restart marker between segments")
            << jpegInserted(jpeg, "\xff\xdb", QByteArray("\xff\xd0\0\4\0\0", 6));
        QTest::newRow("restart marker alone between segments") << jpegInserted(jpeg, "\xff\xdb", "\xff\xd0");
        QTest::newRow("unknown marker") << jpegInserted(jpeg, "\xff\xdb", QByteArray("\xff\xf0\0\4\0\0", 6));
        QTest::newRow("no frame header") << jpegEdited(jpeg, "\xff\xc0", 1, "\xe1");
        const qsizetype sof = jpeg.indexOf("\xff\xc0");
        const QByteArray frame = jpeg.mid(sof, 2 + 17);
        QTest::newRow("two frame headers") << jpegInserted(jpeg, "\xff\xc0", frame);
        QTest::newRow("lossless frame") << jpegEdited(jpeg, "\xff\xc0", 1, "\xc3");
        QTest::newRow("12-bit samples") << jpegEdited(jpeg, "\xff\xc0", 4, "\x0c");
        QTest::newRow("zero height") << jpegEdited(jpeg, "\xff\xc0", 5, QByteArray("\0\0", 2));
        QTest::newRow("sampling factor 5") << jpegEdited(jpeg, "\xff\xc0", 11, "\x51");
        // Five components, each one declared in full.
        const QByteArray five = QByteArray("\xff\xc0\0\x17\x08\0\x10\0\x10\x05", 10)
            + QByteArray::fromHex("011100" "021101" "031101" "041101" "051101");
        QTest::newRow("five components") << jpeg.left(sof) + five + jpeg.mid(sof + frame.size());
        // The scan header: marker, length, component count, then each component's id.
        QTest::newRow("scan naming a component the frame lacks") << jpegEdited(jpeg, "\xff\xda", 5, "\x09");
        QTest::newRow("scan naming a component twice") << jpegEdited(jpeg, "\xff\xda", 7, "\x01");
        // A scan for each component; the second frame component and the second scan take the
        // first one's id.
        QByteArray shared = IconFixtures::jpeg(
            IconFixtures::Jpeg{.width = 16, .height = 16, .scans = IconFixtures::componentScans(3)});
        shared = jpegEdited(shared, "\xff\xc0", 13, "\x01");
        shared[shared.indexOf("\xff\xda", shared.indexOf("\xff\xda") + 2) + 5] = '\x01';
        QTest::newRow("two components of one id") << shared;
    }
    void malformedJpegRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(IconBytes::checkJpeg(IconFixtures::jpeg(IconFixtures::Jpeg{.width = 16, .height = 16})));
        QVERIFY(!IconBytes::checkJpeg(data));
        QVERIFY(!AppIconCache::decode(data));
    }

    // A JPEG of more scans than encoders write, or whose scans need more coefficient memory than
    // a full-colour icon of the largest side, is refused before it is decoded; a single-scan one
    // of the largest side is decoded a row at a time and accepted.
    void jpegScansAndCoefficients_data()
    {
        using IconFixtures::Jpeg;
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        const int side = AppIconCache::maxSourceSide;
        QTest::newRow("libjpeg's progression") << IconFixtures::jpeg(Jpeg{.progressive = true}) << true;
        QTest::newRow("100 scans") << IconFixtures::jpeg(Jpeg{.scans = IconFixtures::singleCoefficientScans(3, 100)})
                                   << true;
        QTest::newRow("101 scans") << IconFixtures::jpeg(Jpeg{.scans = IconFixtures::singleCoefficientScans(3, 101)})
                                   << false;
        QTest::newRow("full colour, largest side, progressive")
            << IconFixtures::jpeg(Jpeg{side, side, 3, true, true, true}) << true;
        QTest::newRow("four components, largest side, progressive")
            << IconFixtures::jpeg(Jpeg{side, side, 4, true, true, true}) << false;
        QTest::newRow("four components, largest side, a scan each")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, true, true, IconFixtures::componentScans(4)}) << false;
        QTest::newRow("four components, largest side, one scan")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, true, true}) << true;
        // A first scan without every component makes the decoder keep all coefficients, even
        // when no other scan follows.
        QTest::newRow("four components, largest side, one scan of one")
            << IconFixtures::jpegFirstScanOnly(
                   IconFixtures::jpeg(Jpeg{side, side, 4, false, true, true, IconFixtures::componentScans(4)}))
            << false;
        QTest::newRow("full colour, largest side, one scan of one")
            << IconFixtures::jpegFirstScanOnly(
                   IconFixtures::jpeg(Jpeg{side, side, 3, false, true, true, IconFixtures::componentScans(3)}))
            << true;
        // Subsampled components take a quarter of the coefficients of full ones.
        QTest::newRow("four components, three subsampled, largest side, a scan each")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, false, true, IconFixtures::componentScans(4), false, 0,
                                       {{2, 2}, {1, 1}, {1, 1}, {1, 1}}})
            << true;
        QTest::newRow("four components, one subsampled, largest side, a scan each")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, false, true, IconFixtures::componentScans(4), false, 0,
                                       {{2, 2}, {2, 2}, {2, 2}, {1, 1}}})
            << false;
        // A progressive frame keeps every coefficient even when it has a single scan, arithmetic
        // or not; a sequential one of one scan does not.
        const std::vector<jpeg_scan_info> dcOnly = IconFixtures::singleCoefficientScans(4, 1);
        QTest::newRow("four components, largest side, progressive, one scan")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, true, true, dcOnly}) << false;
        QTest::newRow("four components, largest side, arithmetic progressive, one scan")
            << IconFixtures::jpeg(Jpeg{side, side, 4, false, true, true, dcOnly, true}) << false;
        // Every scan passes over all the blocks of its components: 100 scans of three full
        // components (102 visits of each block position) fit 1,179,648 visits up to 856 pixels a
        // side. An arithmetic-coded visit counts one more for every two coefficients of its band:
        // 3/2 for these scans of one coefficient, up to 696 pixels; 33 for a sequential scan,
        // whose full colour fits up to 872.
        const auto scans100 = [](int s, bool arithmetic) {
            return IconFixtures::jpeg(Jpeg{s, s, 3, false, true, true, IconFixtures::singleCoefficientScans(3, 100, 10),
                                           arithmetic});
        };
        QTest::newRow("100 scans, largest side") << scans100(side, false) << false;
        QTest::newRow("100 scans, 856 square") << scans100(856, false) << true;
        QTest::newRow("100 scans, 864 square") << scans100(864, false) << false;
        QTest::newRow("arithmetic, 100 scans, largest side") << scans100(side, true) << false;
        QTest::newRow("arithmetic, 100 scans, 696 square") << scans100(696, true) << true;
        QTest::newRow("arithmetic, 100 scans, 704 square") << scans100(704, true) << false;
        QTest::newRow("arithmetic, full colour, one scan, 872 square")
            << IconFixtures::jpeg(Jpeg{872, 872, 3, false, true, true, {}, true}) << true;
        QTest::newRow("arithmetic, full colour, one scan, 880 square")
            << IconFixtures::jpeg(Jpeg{880, 880, 3, false, true, true, {}, true}) << false;
        QTest::newRow("arithmetic, one scan, 1024 square")
            << IconFixtures::jpeg(Jpeg{1024, 1024, 3, false, false, true, {}, true}) << true;
        // A sequential frame's scan decodes the whole block whatever band its header names.
        QTest::newRow("arithmetic, one scan naming one coefficient, largest side")
            << jpegEdited(IconFixtures::jpeg(Jpeg{side, side, 3, false, true, true, {}, true}), "\xff\xda", 12,
                          QByteArray(1, '\0'))
            << false;
        QTest::newRow("arithmetic, libjpeg's progression, 720 square")
            << IconFixtures::jpeg(Jpeg{720, 720, 3, true, false, true, {}, true}) << true;
        // libjpeg refuses a progressive band that is reversed; so does the walk.
        std::vector<jpeg_scan_info> reversed = IconFixtures::singleCoefficientScans(1, 2);
        QByteArray backwards = IconFixtures::jpeg(Jpeg{16, 16, 1, false, false, false, reversed});
        const qsizetype secondScan = backwards.indexOf("\xff\xda", backwards.indexOf("\xff\xda") + 2);
        // Marker, length, one component and its tables, then the band's start and end.
        QCOMPARE(backwards.mid(secondScan + 7, 2), QByteArray("\x01\x01"));
        backwards[secondScan + 7] = '\x02';
        QTest::newRow("reversed band") << backwards << false;
    }
    void jpegScansAndCoefficients()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QVERIFY(data.size() < 1024 * 1024);
        QCOMPARE(IconBytes::checkJpeg(data).has_value(), accepted);
        QCOMPARE(AppIconCache::decode(data).has_value(), accepted);
    }

    // Qt asks the decoder to keep every comment, APP1 and APP2 segment, in a list it walks to the
    // end for each new one; a file full of them reaches the decoder without them (but for the first
    // Exif block) and looks the same. Segments the decoder reads and forgets are kept.
    void jpegSegmentsBounded_data()
    {
        using IconFixtures::jpegSegment;
        QTest::addColumn<QByteArray>("segment");
        // How many of them reach the decoder: none, the first, or all.
        QTest::addColumn<int>("kept");
        const int all = -1;
        QTest::newRow("empty comments") << jpegSegment(0xfe, {}) << 0;
        QTest::newRow("comments") << jpegSegment(0xfe, "Description: a comment") << 0;
        QTest::newRow("Exif blocks") << IconFixtures::exifOrientation(1) << 1;
        QTest::newRow("empty Exif blocks") << jpegSegment(0xe1, QByteArray("Exif\0\0", 6)) << 1;
        QTest::newRow("XMP blocks") << jpegSegment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)) << 0;
        QTest::newRow("empty APP1") << jpegSegment(0xe1, {}) << 0;
        QTest::newRow("colour profile chunks")
            << jpegSegment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(200, 'p')) << 0;
        // Read once and forgotten.
        QTest::newRow("APP3") << jpegSegment(0xe3, {}) << all;
        QTest::newRow("quantisation tables") << jpegSegment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x10')) << all;
        QTest::newRow("restart intervals") << jpegSegment(0xdd, QByteArray(2, '\0')) << all;
    }
    void jpegSegmentsBounded()
    {
        QFETCH(QByteArray, segment);
        QFETCH(int, kept);
        const QByteArray plain = IconFixtures::jpeg(IconFixtures::Jpeg{.width = 64, .height = 64});
        const QByteArray hostile = IconFixtures::jpegFilledWith(plain, segment, 1024 * 1024);
        QVERIFY(hostile.size() > 1000 * 1024 && hostile.size() <= 1024 * 1024);
        const std::optional<IconBytes::Checked> checked = IconBytes::checkJpeg(hostile);
        QVERIFY(checked);
        const QByteArray expected = kept < 0 ? hostile : IconFixtures::jpegWithSegments(plain, segment.repeated(kept));
        QCOMPARE(checked->data.size(), expected.size());
        QVERIFY(checked->data == expected);
        const std::optional<AppIcon> icon = AppIconCache::decode(hostile);
        QVERIFY(icon);
        QCOMPARE(icon->image, plainlyDecoded(plain));
    }

    // The thumbnail is turned as the first Exif block says, wherever it stands among other segments.
    void jpegOrientation_data()
    {
        using IconFixtures::exifOrientation;
        using IconFixtures::jpegSegment;
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<QSize>("size");
        // Where the red (left) half of the picture ends up: 0 left, 1 top, 2 right, 3 bottom.
        QTest::addColumn<int>("red");
        QTest::newRow("upright") << exifOrientation(1) << QSize(64, 32) << 0;
        QTest::newRow("turned right") << exifOrientation(6) << QSize(32, 64) << 1;
        QTest::newRow("upside down") << exifOrientation(3) << QSize(64, 32) << 2;
        QTest::newRow("turned left") << exifOrientation(8) << QSize(32, 64) << 3;
        const QByteArray comments = jpegSegment(0xfe, {}).repeated(20000);
        QTest::newRow("behind comments") << comments + exifOrientation(6) << QSize(32, 64) << 1;
        QTest::newRow("behind an XMP block")
            << jpegSegment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)) + exifOrientation(6)
            << QSize(32, 64) << 1;
        QTest::newRow("the first of two") << exifOrientation(8) + exifOrientation(6) << QSize(32, 64) << 3;
    }
    void jpegOrientation()
    {
        QFETCH(QByteArray, segments);
        QFETCH(QSize, size);
        QFETCH(int, red);
        IconFixtures::Jpeg spec{.width = 64, .height = 32};
        spec.sample = [](int x, int, int c) { return JSAMPLE((x < 32) == (c == 0) ? 255 : 0); };
        const QByteArray data = IconFixtures::jpegWithSegments(IconFixtures::jpeg(spec), segments);
        const std::optional<QImage> image = AppIconCache::thumbnail(data, AppIconCache::iconPixels);
        QVERIFY(image);
        QCOMPARE(image->size(), size);
        const QPoint probes[] = {{4, size.height() / 2}, {size.width() / 2, 4}, {size.width() - 5, size.height() / 2},
                                 {size.width() / 2, size.height() - 5}};
        for (int side = 0; side < 4; ++side) {
            const QColor colour = image->pixelColor(probes[side]);
            const bool isRed = colour.red() > 200 && colour.blue() < 60;
            const bool isBlue = colour.blue() > 200 && colour.red() < 60;
            if (side == red)
                QVERIFY2(isRed, qPrintable(colour.name()));
            else if (side == (red + 2) % 4)
                QVERIFY2(isBlue, qPrintable(colour.name()));
        }
    }

    // WebP files from real encoders load and look as their source does, and as Qt shows the whole
    // file: lossy and lossless, with alpha, with metadata, animated (the first frame).
    void webPFromEncoders_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QImage>("source");
        // The largest mean difference per channel from the source: 0 for lossless coding.
        QTest::addColumn<double>("tolerance");
        const QImage opaque = webPSource(false);
        const QImage alpha = webPSource(true);
        const auto row = [](const char *name, const QByteArray &data, const QImage &source, double tolerance) {
            QVERIFY2(!data.isEmpty(), name);
            QTest::newRow(name) << data << source << tolerance;
        };
        const QString magick = QStringLiteral("convert");
        const QString python = QStringLiteral("/usr/bin/python3");
        row("cwebp, lossy", cwebp({"-q", "80"}, opaque), opaque, 4);
        row("cwebp, lossy with alpha", cwebp({"-q", "80"}, alpha), alpha, 4);
        row("cwebp, lossy with raw alpha", cwebp({"-q", "80", "-alpha_method", "0"}, alpha), alpha, 4);
        row("cwebp, lossless with alpha", cwebp({"-lossless", "-exact"}, alpha), alpha, 0);
        row("cwebp, lossless, smallest", cwebp({"-z", "9"}, alpha), alpha, 0);
        row("cwebp, near lossless", cwebp({"-near_lossless", "40"}, alpha), alpha, 4);
        const QByteArray tagged =
            encodedBy(QStringLiteral("sh"), {"-c", "cwebp -quiet -metadata icc -q 80 \"$1\" -o \"$2.plain\" && "
                                                   "printf 'Exif\\0\\0MM' > \"$2.exif\" && printf '<x/>' > \"$2.xmp\" && "
                                                   "webpmux -set exif \"$2.exif\" \"$2.plain\" -o \"$2.1\" && "
                                                   "webpmux -set xmp \"$2.xmp\" \"$2.1\" -o \"$2\"",
                                             "sh", "{profiled}", "{out}"});
        for (const char *type : {"ICCP", "EXIF", "XMP "})
            QVERIFY2(webPChunkAt(tagged, type) > 0, type);
        row("cwebp, lossy with alpha, with a profile, Exif and XMP", tagged, alpha, 4);
        row("img2webp, animated, lossless",
            encodedBy(QStringLiteral("img2webp"), {"-loop", "0", "-lossless", "{0}", "-d", "100", "{1}", "{2}", "-o", "{out}"}),
            alpha, 0);
        row("img2webp, animated, lossy",
            encodedBy(QStringLiteral("img2webp"), {"-lossy", "-q", "80", "{0}", "{1}", "{2}", "-o", "{out}"}), alpha, 4);
        row("gif2webp, animated", encodedBy(QStringLiteral("gif2webp"), {"-quiet", "{gif}", "-o", "{out}"}),
            plainlyDecoded(webPSourceGif()), 0);
        row("gif2webp, animated, lossy",
            encodedBy(QStringLiteral("gif2webp"), {"-quiet", "-lossy", "-q", "90", "{gif}", "-o", "{out}"}),
            plainlyDecoded(webPSourceGif()), 8);
        row("ImageMagick, lossy", encodedBy(magick, {"{opaque}", "-quality", "80", "{out}"}), opaque, 4);
        row("ImageMagick, lossless with alpha",
            encodedBy(magick, {"{0}", "-define", "webp:lossless=true", "{out}"}), alpha, 0);
        row("Pillow, lossy", encodedBy(python, {"-c", kPillow, "lossy", "{out}", "{opaque}"}), opaque, 4);
        row("Pillow, lossless with alpha", encodedBy(python, {"-c", kPillow, "lossless", "{out}", "{0}"}), alpha, 0);
        row("Pillow, animated", encodedBy(python, {"-c", kPillow, "animated", "{out}", "{0}", "{1}", "{2}"}), alpha, 4);
    }
    void webPFromEncoders()
    {
        QFETCH(QByteArray, data);
        QFETCH(QImage, source);
        QFETCH(double, tolerance);
        QCOMPARE(AppIconCache::rasterFormat(data), QByteArray("webp"));
        const std::optional<IconBytes::Checked> checked = IconBytes::checkWebP(data);
        QVERIFY(checked);
        QCOMPARE(checked->size, source.size());
        // Only the image reaches the decoder: no metadata, and an animation's first frame alone.
        for (const char *type : {"EXIF", "XMP ", "ICCP"})
            QCOMPARE(webPChunkAt(checked->data, type), qsizetype(-1));
        QVERIFY(webPChunkAt(checked->data, "ANMF", 1) < 0);
        const std::optional<AppIcon> icon = AppIconCache::decode(data);
        QVERIFY(icon);
        QVERIFY(!icon->image.colorSpace().isValid());
        QCOMPARE(icon->image, untagged(plainlyDecoded(data)));
        const double difference = meanDifference(icon->image, source);
        QVERIFY2(difference <= tolerance, qPrintable(QString::number(difference)));
    }

    // An animation's first frame is decoded from a file of that frame alone, onto a canvas cleared
    // to transparent where the frame does not reach, even when the file does not say it has alpha.
    void webPAnimationFirstFrame()
    {
        const QByteArray animated = encodedBy(QStringLiteral("img2webp"), {"-lossless", "{0}", "{1}", "{2}", "-o", "{out}"});
        QVERIFY(webPChunkAt(animated, "ANMF", 2) > 0);
        const std::optional<IconBytes::Checked> checked = IconBytes::checkWebP(animated);
        QVERIFY(checked);
        QVERIFY(webPChunkAt(checked->data, "ANMF", 0) > 0);
        QVERIFY(webPChunkAt(checked->data, "ANMF", 1) < 0);
        QBuffer buffer;
        buffer.setData(checked->data);
        QImageReader reader(&buffer, "webp");
        QCOMPARE(reader.imageCount(), 1);

        // A canvas of 64 x 48 without alpha, holding one opaque frame of 16 x 16 at (16, 8).
        const QByteArray frame = cwebp({"-q", "90"}, webPSource(false).copy(0, 0, 16, 16));
        QVERIFY(frame.size() > 20);
        const QByteArray image = frame.mid(12);
        QByteArray anmf = webPEdited(QByteArray(16, '\0'), 0, 8, 3);
        anmf = webPEdited(anmf, 3, 4, 3);
        anmf = webPEdited(anmf, 6, 15, 3);
        anmf = webPEdited(anmf, 9, 15, 3);
        using WebPFixtures::chunk;
        const QByteArray file = WebPFixtures::riff(WebPFixtures::vp8x(0x02, QSize(64, 48))
                                                   + chunk("ANIM", QByteArray(6, '\0')) + chunk("ANMF", anmf + image));
        const std::optional<AppIcon> icon = AppIconCache::decode(file);
        QVERIFY(icon);
        QCOMPARE(icon->image.size(), QSize(64, 48));
        QCOMPARE(qAlpha(icon->image.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(icon->image.pixel(60, 44)), 0);
        QCOMPARE(qAlpha(icon->image.pixel(20, 12)), 255);
    }

    // A WebP whose chunks do not walk cleanly, or whose headers declare what the decoder refuses
    // or an icon never needs, is refused before any decoder reads it.
    void malformedWebPRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray lossy = cwebp({"-q", "80"}, webPSource(false));
        const QByteArray lossless = cwebp({"-lossless"}, webPSource(true));
        const QByteArray alpha = cwebp({"-q", "80"}, webPSource(true));
        const QByteArray animated = encodedBy(QStringLiteral("img2webp"), {"-lossy", "{0}", "{1}", "-o", "{out}"});
        QVERIFY(lossy.mid(12, 4) == "VP8 " && lossless.mid(12, 4) == "VP8L");
        QVERIFY(alpha.mid(12, 4) == "VP8X" && webPChunkAt(alpha, "ALPH") == 30);
        QVERIFY(animated.mid(12, 4) == "VP8X" && webPChunkAt(animated, "ANIM") == 30);
        QTest::newRow("RIFF longer than the file") << webPEdited(lossy, 4, quint32(lossy.size() - 8 + 2));
        QTest::newRow("RIFF too short for a chunk") << webPEdited(lossy, 4, 8);
        QTest::newRow("chunk longer than the RIFF") << webPEdited(lossy, 16, quint32(lossy.size()));
        QTest::newRow("unknown first chunk") << webPEdited(lossy, 12, 0x20205056);
        // VP8: a frame tag (key frame, version, shown, first partition's size), a start code and
        // the sides.
        QTest::newRow("VP8, not a key frame") << webPEdited(lossy, 20, quint8(lossy.at(20)) | 1, 1);
        QTest::newRow("VP8, frame not shown") << webPEdited(lossy, 20, quint8(lossy.at(20)) & ~0x10, 1);
        QTest::newRow("VP8, version 4") << webPEdited(lossy, 20, (quint8(lossy.at(20)) & ~0x0e) | 0x08, 1);
        QTest::newRow("VP8, first partition past the chunk") << webPEdited(lossy, 20, 0x10 | (0xffff << 5), 3);
        QTest::newRow("VP8, start code wrong") << webPEdited(lossy, 23, 0x9c, 1);
        QTest::newRow("VP8, zero width") << webPEdited(lossy, 26, 0, 2);
        QTest::newRow("VP8L, wrong signature") << webPEdited(lossless, 20, 0x2e, 1);
        QTest::newRow("VP8L, version 1") << webPEdited(lossless, 24, quint8(lossless.at(24)) | 0x20, 1);
        QTest::newRow("VP8L, cut short") << webPEdited(webPEdited(lossless, 16, 12), 4, 4 + 8 + 12).left(12 + 8 + 12);
        // VP8X: ten bytes of flags and the canvas's sides less one, then the image of those sides.
        QTest::newRow("VP8X of 12 bytes") << webPEdited(webPResized(alpha, 30, -2), 16, 12);
        QTest::newRow("image wider than the canvas") << webPEdited(alpha, 24, 62, 3);
        QTest::newRow("canvas without an image") << webPResized(alpha, 30, alpha.size() - 30);
        QTest::newRow("alpha, reserved bits") << webPEdited(alpha, 38, quint8(alpha.at(38)) | 0x40, 1);
        QTest::newRow("alpha, compression 2") << webPEdited(alpha, 38, (quint8(alpha.at(38)) & ~3) | 2, 1);
        const quint32 alphaSize = qFromLittleEndian<quint32>(alpha.constData() + 34);
        QVERIFY(alphaSize - 1 < 64 * 48);
        QTest::newRow("alpha, raw planes cut short") << webPEdited(alpha, 38, quint8(alpha.at(38)) & ~3, 1);
        QTest::newRow("alpha, lossless stream cut short")
            << webPResized(webPEdited(alpha, 34, 8), 38 + 8, alphaSize + alphaSize % 2 - 8);
        // An animation: ANIM, then frames inside the canvas, each its place, sides and image.
        const qsizetype frame = webPChunkAt(animated, "ANMF");
        QTest::newRow("animation without ANIM") << webPResized(animated, 30, 8 + 6);
        QTest::newRow("frame outside the canvas") << webPEdited(animated, frame + 8, 2, 3);
        QTest::newRow("frame's image larger than the frame") << webPEdited(animated, frame + 8 + 6, 62, 3);
        QTest::newRow("image outside any frame")
            << webPEdited(webPEdited(animated, frame, 0x20385056), frame + 4, 16);
    }
    void malformedWebPRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(IconBytes::checkWebP(cwebp({"-q", "80"}, webPSource(true))));
        QVERIFY(!IconBytes::checkWebP(data));
        QVERIFY(!AppIconCache::decode(data));
    }

    // libwebp builds a table for every group of prefix codes a lossless stream names before it
    // decodes a pixel: as many groups as its own encoder writes at most are accepted, more refused,
    // in the image and in an alpha plane.
    void webPLosslessCodes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        using WebPFixtures::losslessWithGroups;
        QTest::newRow("one group") << losslessWithGroups(1024, 1024, 1, 0) << true;
        QTest::newRow("2600 groups, cache of 10 bits") << losslessWithGroups(1024, 1024, 2600, 10) << true;
        QTest::newRow("2601 groups, cache of 10 bits") << losslessWithGroups(1024, 1024, 2601, 10) << false;
        QTest::newRow("3503 groups, no cache") << losslessWithGroups(1024, 1024, 3503, 0) << true;
        QTest::newRow("3504 groups, no cache") << losslessWithGroups(1024, 1024, 3504, 0) << false;
        QTest::newRow("2067 groups, cache of 11 bits") << losslessWithGroups(1024, 1024, 2067, 11) << true;
        QTest::newRow("2068 groups, cache of 11 bits") << losslessWithGroups(1024, 1024, 2068, 11) << false;
        QTest::newRow("65536 groups, cache of 11 bits") << losslessWithGroups(1024, 1024, 65536, 11) << false;
        // The same streams as the alpha plane of a lossy image of their sides.
        const QByteArray lossy = cwebp({"-q", "50"}, QImage(1024, 1024, QImage::Format_RGB32));
        QVERIFY(lossy.mid(12, 4) == "VP8 ");
        const auto withAlpha = [&lossy](const QByteArray &lossless) -> QByteArray {
            // Compression 1: the lossless stream without its header.
            const QByteArray alph = '\x01' + lossless.mid(12 + 8 + WebPLossless::headerSize);
            return WebPFixtures::riff(WebPFixtures::vp8x(0x10, QSize(1024, 1024)) + WebPFixtures::chunk("ALPH", alph)
                                      + lossy.mid(12));
        };
        QTest::newRow("alpha, 2600 groups") << withAlpha(losslessWithGroups(1024, 1024, 2600, 10)) << true;
        QTest::newRow("alpha, 2601 groups") << withAlpha(losslessWithGroups(1024, 1024, 2601, 10)) << false;
    }
    void webPLosslessCodes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QVERIFY(data.size() < 1024 * 1024);
        QCOMPARE(IconBytes::checkWebP(data).has_value(), accepted);
        QCOMPARE(AppIconCache::decode(data).has_value(), accepted);
    }

    // Two decodes at most run at once, on the cache's own threads: with two of them held there is
    // no thread left, and a decode waits behind them.
    void decodesTwoAtOnce()
    {
        QCOMPARE(AppIconCache::decodeThreads, 2);
        // Made before the cache, whose threads use them until it is gone.
        QSemaphore started;
        QSemaphore release;
        auto icons = cache();
        QThreadPool *pool = icons->findChild<QThreadPool *>();
        QVERIFY(pool);
        for (int i = 0; i < 2; ++i) {
            pool->start([&] {
                started.release();
                release.acquire();
            });
        }
        started.acquire(2);
        auto releaseHeld = qScopeGuard([&] { release.release(2); });
        QVERIFY(!pool->tryStart([] {}));
        QFuture<std::optional<AppIcon>> queued = icons->decodeLater(png_);
        QVERIFY(!queued.isFinished());
        releaseHeld.dismiss();
        release.release(2);
        QVERIFY(queued.result());
    }

    // Making a cache lowers Qt's process-wide ceiling on a decoded image to 64 MiB when it is off
    // or higher, and never raises it.
    void lowersAllocationLimit_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("off") << 0 << 64;
        QTest::newRow("Qt's default") << 256 << 64;
        QTest::newRow("just above") << 65 << 64;
        QTest::newRow("at the ceiling") << 64 << 64;
        QTest::newRow("lower already") << 32 << 32;
    }
    void lowersAllocationLimit()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        const int entry = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([entry] { QImageReader::setAllocationLimit(entry); });
        QImageReader::setAllocationLimit(before);
        cache();
        QCOMPARE(QImageReader::allocationLimit(), after);
    }

    // The ancillary chunks kept for the decoder are kept only within their fixed sizes.
    void pngKeptChunkBounds_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<bool>("kept");
        const auto row = [](const char *type, int length, bool kept) {
            QTest::addRow("%s of %d bytes", type, length)
                << IconFixtures::chunk(type, QByteArray(length, '\1')) << kept;
        };
        row("tRNS", 256, true);
        row("tRNS", 257, false);
        row("gAMA", 4, true);
        row("gAMA", 5, false);
        row("cHRM", 32, true);
        row("cHRM", 33, false);
        row("sRGB", 1, true);
        row("sRGB", 2, false);
    }
    void pngKeptChunkBounds()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(bool, kept);
        const QByteArray plain = IconBytes::checkPng(PromoTest::iconPng(kTop, kBottom, 64))->data;
        const std::optional<IconBytes::Checked> checked = IconBytes::checkPng(IconFixtures::withChunks(plain, chunk));
        QVERIFY(checked);
        QCOMPARE(checked->data, kept ? IconFixtures::withChunks(plain, chunk) : plain);
    }

    // A GIF whose blocks do not walk cleanly from the header to the trailer is refused.
    void malformedGifRefused_data()
    {
        using IconFixtures::le16;
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = gifOf(QSize(4, 4));
        // Header and screen (13 bytes), two colours (6), the graphic control (8), then the frame.
        const int frame = 13 + 6 + 8;
        QCOMPARE(good.at(frame), char(0x2c));
        QTest::newRow("cut inside the screen") << good.left(10);
        QTest::newRow("colour table cut short") << good.left(16);
        QTest::newRow("unknown block") << good.left(frame) + '\x2a' + good.mid(frame);
        QTest::newRow("extension's block past the end") << good.left(frame) + QByteArray("\x21\xfe\x40" "abc");
        QTest::newRow("no trailer") << good.chopped(1);
        QTest::newRow("no frame") << good.left(frame) + ';';
        // Qt's reader takes these first blocks by their own sizes; other sizes would make it read
        // the file differently from the walk.
        QTest::newRow("graphic control of 5 bytes")
            << good.left(13 + 6) + QByteArray("\x21\xf9\x05\x00\x0a\x00\x00\x00\x00", 9) + good.mid(frame);
        QTest::newRow("application extension of 10 bytes")
            << good.left(frame) + QByteArray("\x21\xff\x0a" "NETSCAPE2.\x03\x01\0\0\0", 18) + good.mid(frame);
        QByteArray wide = good;
        wide.replace(frame + 5, 2, le16(2049));
        QTest::newRow("frame wider than the limit") << wide;
        QTest::newRow("later frame taller than the limit")
            << withFrame(good, QRect(0, 0, 4, 2049), IconFixtures::gifLzw({0}, 2));
        QTest::newRow("empty first frame")
            << withFrame(good.left(frame) + ';', QRect(0, 0, 0, 4), IconFixtures::gifLzw({}, 2));
        QByteArray unsized = withFrame(good.left(frame) + ';', QRect(2000, 0, 100, 4), IconFixtures::gifLzw({0}, 2));
        unsized.replace(6, 4, QByteArray(4, '\0'));
        QTest::newRow("screen without sides, frame beyond the limit") << unsized;
        IconFixtures::GifCodes wider(9);
        for (const int code : {512, 0, 1, 513})
            wider.put(code);
        QTest::newRow("code size 9") << withFrame(good.left(frame) + ';', QRect(0, 0, 4, 4), wider.blocks());
        // Code size 2: clear is 4, end 5, the first entry of the table 6; codes of 4 bits from
        // the third entry on.
        QTest::newRow("code not in the table yet") << gifOfCodes({4, 0, 1, 0, 1, 10, 5});
        QTest::newRow("first code after a clear not a colour") << gifOfCodes({4, 0, 1, 4, 6, 5});
    }
    void malformedGifRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(IconBytes::checkGif(gifOf(QSize(4, 4))));
        QVERIFY(IconBytes::checkGif(gifOfCodes({4, 0, 1, 6, 7, 5})));
        QVERIFY(!IconBytes::checkGif(data));
        QVERIFY(!AppIconCache::decode(data));
    }

    // Qt's reader expands every code of the first frame, also past its last pixel, so those codes
    // may make at most twice the frame's pixels and 4096 more: 4608 for a frame of 16 x 16. Codes
    // after the end code and later frames are not decoded for an icon.
    void gifFirstFrameCodes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a pixel a code, up to the bound") << gifOfCodes(colourCodes(4608)) << true;
        QTest::newRow("a pixel a code, one over the bound") << gifOfCodes(colourCodes(4609)) << false;
        QTest::newRow("longest strings") << IconFixtures::gifOfCodes(QSize(16, 16), IconFixtures::gifLongestStrings(1))
                                         << false;
        std::vector<int> afterEnd = colourCodes(256);
        const std::vector<int> more = colourCodes(5000);
        afterEnd.insert(afterEnd.end(), more.begin(), more.end());
        QTest::newRow("codes after the end code") << gifOfCodes(afterEnd) << true;
        QTest::newRow("longest strings in a later frame")
            << withFrame(gifOf(QSize(16, 16)), QRect(0, 0, 16, 16), IconFixtures::gifLongestStrings(100)) << true;
    }
    void gifFirstFrameCodes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QCOMPARE(IconBytes::gifPixelsPerFramePixel * 16 * 16 + IconBytes::gifExtraPixels, qint64(4608));
        QCOMPARE(IconBytes::checkGif(data).has_value(), accepted);
        const std::optional<AppIcon> icon = AppIconCache::decode(data);
        QCOMPARE(icon.has_value(), accepted);
        if (accepted)
            QCOMPARE(icon->image, plainlyDecoded(data));
    }

    // A compressed vector image served as an icon ends as a failed load, like any non-image.
    void vectorIconFromTheNetwork()
    {
        fake_.answer("GET", "/icon.svgz", PromoTest::file(gzip(kSvg), "image/png"));
        auto icons = cache();
        QVERIFY(!load(*icons, at("/icon.svgz")));
        QVERIFY(!icons->cached(at("/icon.svgz")));
    }

    void thumbnailsAndGlow()
    {
        // Longest side bounded, aspect kept, never enlarged.
        QImage wide(800, 400, QImage::Format_ARGB32);
        wide.fill(kTop);
        QCOMPARE(AppIconCache::thumbnail(PromoTest::png(wide), 256)->size(), QSize(256, 128));
        QCOMPARE(AppIconCache::thumbnail(PromoTest::iconPng(kTop, kBottom, 32), 256)->size(), QSize(32, 32));
        QVERIFY(!AppIconCache::thumbnail("GIF89a broken", 256));

        // The glow has the thumbnail's size; the blur mixes the two halves at the seam and the
        // saturation pushes a colour further from grey.
        const QImage small = *AppIconCache::thumbnail(png_, 48);
        const QImage glow = *AppIconCache::glowImage(small);
        QCOMPARE(glow.size(), small.size());
        const QColor seam = glow.pixelColor(2, 24);
        QVERIFY2(seam.red() > 60 && seam.blue() > 60, qPrintable(seam.name()));
        QImage muted(48, 48, QImage::Format_ARGB32);
        muted.fill(QColor(160, 120, 120));
        const QColor saturated = AppIconCache::glowImage(muted)->pixelColor(24, 24);
        QVERIFY2(saturated.red() - saturated.green() > 40, qPrintable(saturated.name()));
    }
};

QTEST_MAIN(tst_AppIconCache)
#include "tst_AppIconCache.moc"
