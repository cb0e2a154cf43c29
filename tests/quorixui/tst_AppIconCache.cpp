#include "IconFixtures.h"
#include "PromoTestSupport.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/IconBytes.h"

#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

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
        QTest::newRow("gif") << gif();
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
        QTest::newRow("no header chunk first") << pngOf(pngPixel() + pngHeader() + pngEnd());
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
        QTest::newRow("restart marker between segments") << jpegInserted(jpeg, "\xff\xdb", "\xff\xd0");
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
    }
    void jpegScansAndCoefficients()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QVERIFY(data.size() < 1024 * 1024);
        QCOMPARE(IconBytes::checkJpeg(data).has_value(), accepted);
        QCOMPARE(AppIconCache::decode(data).has_value(), accepted);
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
