/*
 * Loads app icons from links into a per-process cache. icon() answers from m_icons, joins a read
 * already listed in m_reads, refuses a link that is not fetchable through a queued finish(), or
 * starts a GET whose size guard aborts an oversized body. fetched() checks the reply and hands the
 * bytes to decodeLater(), which runs decode() on the cache's own pool. finish() drops the link
 * from m_reads, stores a success and emits loadEnded(). decode() goes through rasterFormat(),
 * IconBytes::check() and a thumbnail sized from the header before it blurs and saturates a copy of
 * at most 48 pixels into the glow.
 */
#include "QuorixUI/AppIconCache.h"

#include "QuorixUI/QuorixUILog.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The fully encoded string is the key in both m_icons and m_reads and the value loadEnded()
// carries, so two QUrl values that encode alike share one entry.
QString keyOf(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// One pass of a Gaussian blur along rows (horizontal) or columns, edge pixels repeated outward.
void blurPass(std::vector<float> &pixels, int width, int height, const std::vector<float> &kernel, bool horizontal)
{
    // The kernel has 2r+1 taps, so this is r: with sigma 6 the kernel is 37 long and the radius
    // 18.
    const int radius = int(kernel.size() / 2);
    // Sums go to a separate buffer, so every output reads only pixels from before this pass; the
    // buffer is swapped in at the end.
    std::vector<float> out(pixels.size());
    // A horizontal pass walks each row across the width; a vertical pass walks each column down
    // the height.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < length; ++i) {
            float sum[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                // Clamping repeats the edge pixel: at i = 0 with radius 18, all 18 taps to the
                // left read pixel 0.
                const int j = std::clamp(i + k, 0, length - 1);
                const int x = horizontal ? j : line;
                const int y = horizontal ? line : j;
                const float w = kernel[k + radius];
                // Pixels are four floats each, row after row, so pixel (x, y) starts at (y * width
                // + x) * 4.
                const float *p = &pixels[(size_t(y) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * p[c];
            }
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            std::copy(sum, sum + 4, &out[(size_t(y) * width + x) * 4]);
        }
    }
    pixels.swap(out);
}

} // namespace

AppIconCache &AppIconCache::shared()
{
    // Lives until the process ends, like the icons it holds.
    static AppIconCache *cache = new AppIconCache();
    return *cache;
}

AppIconCache::AppIconCache(QObject *parent) : AppIconCache(Config{}, parent)
{
}

AppIconCache::AppIconCache(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(new QNetworkAccessManager(this)),
      m_decodes(new QThreadPool(this))
{
    // Made before the watchers, so it is deleted first and waits for the decodes still running.
    m_decodes->setMaxThreadCount(decodeThreads);
    // The decoder's ceiling is process-wide; it is only ever lowered here, never raised.
    const int limit = QImageReader::allocationLimit();
    // A limit of 0 means no ceiling, so an unlimited reader is capped as well.
    if (limit == 0 || limit > allocationLimitMiB)
        QImageReader::setAllocationLimit(allocationLimitMiB);
    // The manager's default matches the per-request attribute set in icon(), so a redirect reply
    // is handed back as it is.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

AppIconCache::~AppIconCache() = default;

std::optional<AppIcon> AppIconCache::cached(const QUrl &url) const
{
    const auto found = m_icons.constFind(keyOf(url));
    if (found == m_icons.constEnd())
        return std::nullopt;
    return *found;
}

bool AppIconCache::isLoading(const QUrl &url) const
{
    // True from the icon() call until finish() runs, which includes the short wait before a
    // refused link's queued finish().
    return m_reads.contains(keyOf(url));
}

bool AppIconCache::isFetchable(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<AppIcon> AppIconCache::icon(const QUrl &url)
{
    // m_icons and m_reads have no lock; the replies, watchers and queued calls all report back on
    // this thread.
    Q_ASSERT(QThread::currentThread() == thread());
    const QString key = keyOf(url);
    if (const auto found = m_icons.constFind(key); found != m_icons.constEnd())
        return *found;
    if (m_reads.contains(key))
        return std::nullopt;
    // Marked before the fetchability check, so the refused case also has an entry for finish() to
    // remove.
    m_reads.insert(key);
    if (!isFetchable(url)) {
        qCDebug(lcQuorixUi) << "icon link refused: not https";
        // Queued, so loadEnded() arrives only after control goes back to the event loop, never
        // during this call, just as on the network path.
        QMetaObject::invokeMethod(this, [this, key] { finish(key, std::nullopt); }, Qt::QueuedConnection);
        return std::nullopt;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No HTTP cache is read or written and no cookies are sent or stored, so every load asks the
    // server afresh.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The transfer timeout is in milliseconds; the default Config gives 30000.
    request.setTransferTimeout(int(m_config.timeout.count()));
    if (!m_config.extraCaCertificates.isEmpty()) {
        // The extra authorities are added to a copy of the default configuration, for this request
        // only.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_config.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = m_network->get(request);
    // Copied so the guard captures a number, not the cache.
    const qint64 maxBytes = m_config.maxBytes;
    // A body announced or grown beyond the limit ends the download there and then.
    auto guard = [reply, maxBytes](qint64 received, qint64 total) {
        // total is -1 when the length is unknown, so only a real figure can trip it: with the
        // default 1048576, a Content-Length of 2000000 aborts as soon as the headers arrive.
        if (received > maxBytes || total > maxBytes) {
            // The flag tells fetched() why the reply ended, since the abort itself surfaces as a
            // cancelled-operation error.
            reply->setProperty("quorixTooLarge", true);
            reply->abort();
        }
    };
    // The reply is the context object, so these connections end when the reply is deleted.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, guard] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            guard(0, length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, guard);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] { fetched(reply, key); });
    return std::nullopt;
}

void AppIconCache::fetched(QNetworkReply *reply, const QString &key)
{
    // Deferred, so the reply is still readable below; it goes once control returns to the event
    // loop.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the error check because an aborted reply always carries an error too.
    if (reply->property("quorixTooLarge").toBool()) {
        qCDebug(lcQuorixUi) << "icon refused: larger than" << m_config.maxBytes << "bytes";
        finish(key, std::nullopt);
        return;
    }
    // A redirect is an answer outside 2xx like any other: its target is never fetched.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCDebug(lcQuorixUi) << "icon not loaded: status" << status << "error" << reply->error();
        finish(key, std::nullopt);
        return;
    }
    const QByteArray data = reply->readAll();
    // A final bound on what was actually read, whatever the progress signals reported.
    if (data.size() > m_config.maxBytes) {
        finish(key, std::nullopt);
        return;
    }
    // The watcher is parented to the cache and delivers the decode's result on this thread through
    // finished.
    auto *watcher = new QFutureWatcher<std::optional<AppIcon>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        finish(key, watcher->result());
    });
    watcher->setFuture(decodeLater(data));
}

QFuture<std::optional<AppIcon>> AppIconCache::decodeLater(const QByteArray &data)
{
    // The bytes are captured by value and decode() is static, so the task touches no cache state;
    // at most decodeThreads (2) run at once and the rest queue in m_decodes.
    return QtConcurrent::run(m_decodes, [data] { return decode(data); });
}

void AppIconCache::finish(const QString &key, const std::optional<AppIcon> &icon)
{
    // Removed before the signal, so a slot that calls icon() after a failure starts a fresh load
    // instead of joining a finished one.
    m_reads.remove(key);
    // Failures are not stored, so the next icon() call for the link tries again.
    if (icon)
        m_icons.insert(key, *icon);
    Q_EMIT loadEnded(key, icon.has_value());
}

std::optional<QByteArray> AppIconCache::rasterFormat(const QByteArray &data)
{
    const std::optional<IconBytes::Format> format = IconBytes::format(data);
    if (!format)
        return std::nullopt;
    switch (*format) {
    case IconBytes::Format::Png:
        return QByteArrayLiteral("png");
    case IconBytes::Format::Jpeg:
        return QByteArrayLiteral("jpeg");
    case IconBytes::Format::Gif:
        return QByteArrayLiteral("gif");
    case IconBytes::Format::WebP: {
        // The static makes the plugin list be queried once per process.
        static const bool webp = QImageReader::supportedImageFormats().contains("webp");
        if (webp)
            return QByteArrayLiteral("webp");
        // Without a WebP reader the case falls through to none.
        break;
    }
    }
    return std::nullopt;
}

std::optional<QImage> AppIconCache::thumbnail(const QByteArray &data, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return std::nullopt;
    // Qt's own guessing would hand a (compressed) SVG to the vector plugin, which inflates and
    // parses all of it before any size is known; only the four raster readers get these bytes.
    const std::optional<QByteArray> format = rasterFormat(data);
    if (!format) {
        qCDebug(lcQuorixUi) << "icon refused: not a PNG, JPEG, GIF or WebP image";
        return std::nullopt;
    }
    // The structure walked first: only what an icon needs reaches the decoder.
    const std::optional<IconBytes::Checked> checked = IconBytes::check(data);
    if (!checked) {
        qCDebug(lcQuorixUi) << "icon refused: malformed or beyond the icon limits";
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(checked->data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, *format);
    // Both switches off: only the reader named by rasterFormat() sees the bytes, whatever they
    // contain.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // Applies the orientation the file records, so a rotated photo comes out upright.
    reader.setAutoTransform(true);
    // The header's sides, read without decoding a pixel. Qt's GIF reader reports the first
    // frame's size, but decodes onto the logical screen, whose sides come first in the file.
    QSize size = reader.size();
    // expandedTo keeps the larger of each side from the two sources.
    if (checked->size.isValid())
        size = size.expandedTo(checked->size);
    if (!size.isValid() || size.isEmpty() || size.width() > maxSourceSide || size.height() > maxSourceSide) {
        qCDebug(lcQuorixUi) << "icon refused: declared size" << size;
        return std::nullopt;
    }
    // Example: a 1024 by 512 header becomes 256 by 128; a 512 by 1 header scales to 256 by 0,
    // which expandedTo raises to 256 by 1.
    if (size.width() > maxPixelSize || size.height() > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Some decoders ignore the scaled size; the bound holds all the same.
    if (image.width() > maxPixelSize || image.height() > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Premultiplied ARGB, the format glowImage() also works in.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> AppIconCache::glowImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // Channels become floats from 0 to 1, still premultiplied, so the blur weighs colour by its
    // coverage.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    std::vector<float> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float *p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = qRed(line[x]) / 255.f;
            p[1] = qGreen(line[x]) / 255.f;
            p[2] = qBlue(line[x]) / 255.f;
            p[3] = qAlpha(line[x]) / 255.f;
        }
    }
    // With sigma 6 the kernel reaches ceil(18) = 18 pixels each way, where the Gaussian is nearly
    // zero.
    const int radius = int(std::ceil(3 * glowSigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float total = 0;
    for (int k = -radius; k <= radius; ++k) {
        kernel[size_t(k + radius)] = float(std::exp(-(k * k) / (2 * glowSigma * glowSigma)));
        total += kernel[size_t(k + radius)];
    }
    // Normalised to a sum of 1, so a flat area keeps its colour and alpha after blurring.
    for (float &weight : kernel)
        weight /= total;
    // Two one-dimensional passes give the same result as one two-dimensional Gaussian blur.
    blurPass(pixels, w, h, kernel, true);
    blurPass(pixels, w, h, kernel, false);

    QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(glow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float *p = &pixels[(size_t(y) * w + x) * 4];
            const float a = std::clamp(p[3], 0.f, 1.f);
            float rgb[3] = {0, 0, 0};
            // A fully transparent pixel stays transparent black, which also avoids dividing by
            // zero.
            if (a > 0) {
                // Saturation works on straight colour: move away from the pixel's luma.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = std::clamp(p[c] / a, 0.f, 1.f);
                const float luma = 0.2125f * rgb[0] + 0.7154f * rgb[1] + 0.0721f * rgb[2];
                for (float &c : rgb)
                    c = std::clamp(luma + float(glowSaturation) * (c - luma), 0.f, 1.f) * a;
            }
            line[x] = qRgba(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255), qRound(a * 255));
        }
    }
    return glow;
}

std::optional<AppIcon> AppIconCache::decode(const QByteArray &data)
{
    std::optional<QImage> icon = thumbnail(data, iconPixels);
    if (!icon)
        return std::nullopt;
    AppIcon result{*icon, std::nullopt};
    // Example: a 256 by 128 icon gives a 48 by 24 copy, so the glow is that small size, not the
    // icon's.
    const QImage small = icon->width() > glowSourcePixels || icon->height() > glowSourcePixels
        ? icon->scaled(glowSourcePixels, glowSourcePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : *icon;
    result.glow = glowImage(small);
    return result;
}
