#include "QuorixPromo/PromoModel.h"

#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixTransport/QuorixCall.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QVariant>

#include <cmath>

namespace {

// Far beyond any real date, well inside what QDateTime holds.
constexpr double kMaxSeconds = 1e11;

// Stores `value` and announces it only when it differs from what `field` holds.
template <typename T>
void assign(PromoModel *model, T &field, const T &value, void (PromoModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model->*changed)();
}

} // namespace

std::optional<PromoModel::Cache> PromoModel::Cache::decode(const QByteArray &json)
{
    if (json.size() > maxCacheBytes)
        return std::nullopt;
    const std::optional<QJsonObject> object = QuorixJsonReader::parseObject(json);
    if (!object)
        return std::nullopt;
    QuorixJsonReader reader(*object);
    std::optional<QString> etag = reader.optionalString(QStringLiteral("etag"));
    const QJsonArray apps = reader.requiredArray(QStringLiteral("apps"));
    const double seconds = reader.requiredNumber(QStringLiteral("loadedAt"));
    if (!reader.ok() || !std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds)
        return std::nullopt;
    // The tag goes back out as a header field; one that no field can carry would fail every
    // refresh for good, since only a new list replaces it.
    if (etag && (etag->contains(QLatin1Char('\r')) || etag->contains(QLatin1Char('\n')) || etag->contains(QChar(0))))
        return std::nullopt;
    // One app that does not decode drops the whole list: a list shown in part would hide apps
    // silently until the next answer of the service.
    std::optional<QList<PromotedApp>> list = QuorixJson::decodeArray<PromotedApp>(apps);
    if (!list)
        return std::nullopt;
    const QDateTime loadedAt = ServiceSnapshot::referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    return Cache{std::move(etag), *std::move(list), loadedAt};
}

QByteArray PromoModel::Cache::encode() const
{
    QJsonArray list;
    for (const PromotedApp &app : apps)
        list.append(app.toJson());
    QJsonObject object{
        {QStringLiteral("apps"), list},
        {QStringLiteral("loadedAt"), double(ServiceSnapshot::referenceDate().msecsTo(loadedAt)) / 1000.0},
    };
    QuorixJson::insertOptional(object, QStringLiteral("etag"), etag);
    return QuorixJson::encode(object);
}

PromoModel::PromoModel(QuorixClient client, QSettings *defaults, QString cacheKey, bool hidesThisProject,
                       QObject *parent)
    : QObject(parent)
    , client_(std::move(client))
    , defaults_(defaults)
    , cacheKey_(std::move(cacheKey))
    , hidesThisProject_(hidesThisProject)
{
    restoreCache();
}

PromoModel::~PromoModel() = default;

const QuorixLogger &PromoModel::logger()
{
    static const QuorixLogger promoLogger(QStringLiteral("promo"));
    return promoLogger;
}

void PromoModel::restoreCache()
{
    if (!defaults_)
        return;
    const QVariant stored = defaults_->value(cacheKey_);
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    // An unreadable cache is left as it is and the model starts empty; the next list replaces it.
    std::optional<Cache> cache = Cache::decode(stored.toByteArray());
    if (!cache)
        return;
    etag_ = std::move(cache->etag);
    apps_ = std::move(cache->apps);
    loadedAt_ = cache->loadedAt;
}

QList<PromotedApp> PromoModel::visibleApps() const
{
    if (!hidesThisProject_)
        return apps_;
    const QString &project = client_.configuration().projectID;
    QList<PromotedApp> shown;
    for (const PromotedApp &app : apps_) {
        if (app.project != project)
            shown.append(app);
    }
    return shown;
}

void PromoModel::refresh()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Callers during a refresh share it and wait for its refreshEnded().
    if (refreshCall_)
        return;
    QuorixCall *call = client_.fetchApps(etag_);
    call->setParent(this);
    refreshCall_ = call;
    connect(call, &QuorixCall::finished, this, &PromoModel::answered);
    Q_EMIT isRefreshingChanged();
    setLoading(true);
}

void PromoModel::answered()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QuorixCall *call = refreshCall_.data();
    if (!call)
        return;
    const std::optional<QuorixClient::AppsResult> result = call->value<QuorixClient::AppsResult>();
    if (result && *result) {
        const QuorixClient::AppsPage &page = **result;
        setApps(page.apps);
        setEtag(page.etag);
        setLoadedAt(QDateTime::currentDateTimeUtc());
        setLoadFailed(false);
        writeCache();
        logger().info(QStringLiteral("Our Apps loaded: ") + QString::number(page.apps.size()));
    } else if (result) {
        setLoadedAt(QDateTime::currentDateTimeUtc());
        setLoadFailed(false);
        logger().debug(QStringLiteral("Our Apps unchanged"));
    } else {
        setLoadFailed(true);
        logger().debug(QStringLiteral("Our Apps unavailable; the cached list stands"));
    }
    setLoading(false);
    refreshCall_.clear();
    call->deleteLater();
    Q_EMIT isRefreshingChanged();
    Q_EMIT refreshEnded();
}

void PromoModel::writeCache() const
{
    if (!defaults_ || !loadedAt_)
        return;
    // A value too large to be read back counts as one that could not be encoded: the previous
    // cache stays.
    const QByteArray data = Cache{etag_, apps_, *loadedAt_}.encode();
    if (data.size() <= maxCacheBytes)
        defaults_->setValue(cacheKey_, data);
}

void PromoModel::recordTap(const PromotedApp &app, OurAppDestination destination) const
{
    QuorixCall *call = client_.recordTap(app.id, destination);
    // The report belongs to the application, not to the model: it finishes even when the model
    // goes first, and whatever is still running at exit is cancelled with the application.
    call->setParent(QCoreApplication::instance());
    QObject::connect(call, &QuorixCall::finished, call, [call] {
        if (call->state() != QuorixCall::State::succeeded) {
            const QString reason = call->error() ? call->error()->safeDescription() : QStringLiteral("cancelled");
            logger().debug(QStringLiteral("Our Apps tap not recorded: ") + reason);
        }
        call->deleteLater();
    });
}

void PromoModel::setApps(const QList<PromotedApp> &apps) { assign(this, apps_, apps, &PromoModel::appsChanged); }
void PromoModel::setLoading(bool loading) { assign(this, isLoading_, loading, &PromoModel::isLoadingChanged); }
void PromoModel::setLoadedAt(const std::optional<QDateTime> &loadedAt)
{
    assign(this, loadedAt_, loadedAt, &PromoModel::loadedAtChanged);
}
void PromoModel::setLoadFailed(bool failed) { assign(this, loadFailed_, failed, &PromoModel::loadFailedChanged); }
void PromoModel::setEtag(const std::optional<QString> &etag) { assign(this, etag_, etag, &PromoModel::etagChanged); }
