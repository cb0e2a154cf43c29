#pragma once

#include "QuorixCore/OurAppDestination.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixTransport/QuorixClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QSettings;
class QuorixCall;
class QuorixLogger;

// The list of the maker's other apps for the views. It starts from the copy cached in the
// settings, refreshes with a conditional request carrying the entity tag of the list it holds,
// writes every new list back to the cache and reports taps on an app's links. Main thread only;
// every change signal fires only when the value changed.
class PromoModel : public QObject
{
    Q_OBJECT
public:
    // What the settings keep under the cache key, as compact JSON: "etag" (left out when there is
    // none), "apps" and "loadedAt" (seconds since 2001-01-01 00:00:00 UTC).
    struct Cache
    {
        std::optional<QString> etag;
        QList<PromotedApp> apps;
        QDateTime loadedAt;

        // None unless the whole value decodes; a larger value than any answer could fill is
        // not read at all.
        static std::optional<Cache> decode(const QByteArray &json);
        QByteArray encode() const;
        bool operator==(const Cache &) const = default;
    };

    // The same cap as the transport's on an answer: a cache never holds more than one answer.
    static constexpr qsizetype maxCacheBytes = 4 * 1024 * 1024;

    // `defaults` must outlive the model. Adopts the cached list, when one decodes.
    PromoModel(QuorixClient client, QSettings *defaults, QString cacheKey, bool hidesThisProject,
               QObject *parent = nullptr);
    ~PromoModel() override;

    const QList<PromotedApp> &apps() const { return apps_; }
    bool isLoading() const { return isLoading_; }
    // When the service last confirmed the held list (or the time cached with it).
    const std::optional<QDateTime> &loadedAt() const { return loadedAt_; }
    bool loadFailed() const { return loadFailed_; }
    const std::optional<QString> &etag() const { return etag_; }
    // A refresh is in flight; refreshEnded() follows.
    bool isRefreshing() const { return !refreshCall_.isNull(); }

    // The apps the views show: all of them, or, when hiding this project, those of other projects.
    QList<PromotedApp> visibleApps() const;

    // Starts a refresh, or joins the one in flight (no second request); either way
    // refreshEnded() announces its end. Never fails: a failure sets loadFailed.
    void refresh();
    // Sends one click report in the background; changes nothing here. The report outlives the
    // model; its failure is one debug line.
    void recordTap(const PromotedApp &app, OurAppDestination destination) const;

    // The model's logger, area "promo".
    static const QuorixLogger &logger();

Q_SIGNALS:
    void appsChanged();
    void isLoadingChanged();
    void loadedAtChanged();
    void loadFailedChanged();
    void etagChanged();
    void isRefreshingChanged();
    void refreshEnded();

private:
    void restoreCache();
    void answered();
    void writeCache() const;

    void setApps(const QList<PromotedApp> &apps);
    void setLoading(bool loading);
    void setLoadedAt(const std::optional<QDateTime> &loadedAt);
    void setLoadFailed(bool failed);
    void setEtag(const std::optional<QString> &etag);

    QList<PromotedApp> apps_;
    bool isLoading_ = false;
    std::optional<QDateTime> loadedAt_;
    bool loadFailed_ = false;
    QuorixClient client_;
    QSettings *defaults_;
    QString cacheKey_;
    bool hidesThisProject_;
    std::optional<QString> etag_;
    // The refresh in flight, a child of the model: deleting the model cancels it.
    QPointer<QuorixCall> refreshCall_;
};
