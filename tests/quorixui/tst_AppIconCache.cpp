#include "IconFixtures.h"
#include "PromoTestSupport.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/IconBytes.h"

#include <QColorSpace>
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
        QTest::newRow("png signature cut short") << QByteArray("\x89PNG\r\n") << QByteArray();
        // WebP counts only where this Qt can read it; its header alone says so.
        const QByteArray webp = QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16);
        QTest::newRow("webp") << webp
                              << (QImageReader::supportedImageFormats().contains("webp") ? QByteArray("webp") : QByteArray());
    }
    void formats()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, format);
        QCOMPARE(AppIconCache::rasterFormat(data).value_or(QByteArray()), format);
        if (format.isEmpty()) {
            QVERIFY(!AppIconCache::thumbnail(data, AppIconCache::iconPixels));
            QVERIFY(!AppIconCache::decode(data));
        } else if (format != "webp") {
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
        QCOMPARE(icon->image, expected);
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
