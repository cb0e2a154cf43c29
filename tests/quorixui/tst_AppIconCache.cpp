#include "PromoTestSupport.h"

#include "QuorixUI/AppIconCache.h"

#include <QImageReader>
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
        const int limit = AppIconCache::maxSourceSide;
        QTest::newRow("png at the limit") << PromoTest::png(filled(limit, 2)) << QSize(256, 1);
        QTest::newRow("png strip beyond the limit") << PromoTest::png(filled(limit + 1, 1)) << QSize();
        QTest::newRow("jpeg strip beyond the limit") << encoded(filled(1, limit + 8), "JPEG") << QSize();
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
