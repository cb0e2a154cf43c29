#pragma once

#include "QuorixUI/AppIcon.h"
#include "QuorixUI/IconBytes.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

// App icons, loaded once per process and shared by every card that shows them, keyed by the
// icon's link. An icon is fetched only over https, without following a redirect and up to a
// size limit, checked byte by byte (IconBytes) and decoded straight to a thumbnail on the cache's
// own few threads (raster formats only: the format is told by the first bytes, never by the
// decoders' own guessing), and kept for the life of the cache; a failure is not remembered, so the
// next request tries again. At most one load runs per link: callers that ask while it runs share
// it. Main thread only.
class AppIconCache : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        // Authorities trusted in addition to the system's store (the tests' local service).
        QList<QSslCertificate> extraCaCertificates;
        // The largest icon file read; a larger one is refused unread.
        qint64 maxBytes = 1024 * 1024;
        std::chrono::milliseconds timeout{30000};
    };

    static constexpr int iconPixels = 256;
    static constexpr int glowSourcePixels = 48;
    // An image that claims a larger side is refused before it is decoded (see IconBytes).
    static constexpr int maxSourceSide = IconBytes::maxSide;
    // Decodes running at once, however many icons arrive together: each may hold tens of MiB
    // while it runs.
    static constexpr int decodeThreads = 2;
    // The decoder's allocation ceiling in MiB, set process-wide when it is higher or off.
    static constexpr int allocationLimitMiB = 64;
    static constexpr double glowSigma = 6;
    static constexpr double glowSaturation = 1.35;

    // The process-wide cache, made on first use with the default configuration.
    static AppIconCache &shared();

    explicit AppIconCache(QObject *parent = nullptr);
    explicit AppIconCache(Config config, QObject *parent = nullptr);
    ~AppIconCache() override;

    // The icon already loaded for the link, without loading.
    std::optional<AppIcon> cached(const QUrl &url) const;
    bool isLoading(const QUrl &url) const;
    // The loaded icon at once; otherwise starts a load or joins the one running, returns none,
    // and loadEnded() follows for the link (also for a link that is refused unread).
    std::optional<AppIcon> icon(const QUrl &url);

    // Only https links with a host are fetched.
    static bool isFetchable(const QUrl &url);
    // The raster format the bytes begin with: "png", "jpeg", "gif", or "webp" where this Qt has
    // a WebP reader; none for anything else. Only the first bytes are looked at, so a vector
    // image (compressed or not) or any other format is turned away before a decoder sees it.
    static std::optional<QByteArray> rasterFormat(const QByteArray &data);
    // The icon and its glow from the bytes of an image file; none when it is no image.
    static std::optional<AppIcon> decode(const QByteArray &data);
    // decode() on the cache's threads, queued behind the decodes already running.
    QFuture<std::optional<AppIcon>> decodeLater(const QByteArray &data);
    // A thumbnail of the file's first image, oriented, longest side at most `maxPixelSize`.
    // Only the formats of rasterFormat() are read, only what IconBytes::check() lets through, and
    // only when the sides their header declares are within maxSourceSide.
    static std::optional<QImage> thumbnail(const QByteArray &data, int maxPixelSize);
    // The thumbnail blurred (sigma 6, edges repeated outward) and saturated (1.35), same size.
    static std::optional<QImage> glowImage(const QImage &image);

Q_SIGNALS:
    void loadEnded(const QString &url, bool loaded);

private:
    void fetched(QNetworkReply *reply, const QString &key);
    void finish(const QString &key, const std::optional<AppIcon> &icon);

    Config m_config;
    QNetworkAccessManager *m_network;
    QThreadPool *m_decodes;
    QHash<QString, AppIcon> m_icons;
    QSet<QString> m_reads;
};
