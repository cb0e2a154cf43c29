/*
 * Keeps a ServiceStatus with the bundle, version, channel and time it was fetched for, and moves
 * it to and from JSON. fromJson refuses the whole snapshot when a key fails, the time is not
 * finite or is out of range, or the nested status fails. statusFor compares the stored identity
 * with the caller's and, for another version, asks ServiceStatus::rederived for fresh verdicts.
 */
#include "QuorixCore/ServiceSnapshot.h"

#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/QuorixJsonReader.h"

#include <QTimeZone>

#include <cmath>

namespace {

// Beyond this many seconds either side of the reference date a time cannot be held; such a
// snapshot is refused rather than read as a wrong date.
constexpr double maximumSeconds = 1e11;

} // namespace

QDateTime ServiceSnapshot::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

std::optional<ServiceSnapshot::Reading> ServiceSnapshot::statusFor(const ClientIdentity &identity) const
{
    // A different bundle or channel gives nothing, even when the versions match.
    if (bundleID != identity.bundleID || channel != identity.channel)
        return std::nullopt;
    if (appVersion == identity.version)
        return Reading{status, false};
    // Same bundle and channel but another version: the stored verdicts may not hold, so they are
    // recomputed and the reading is marked provisional.
    return Reading{status.rederived(identity.version), true};
}

std::optional<ServiceSnapshot> ServiceSnapshot::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    const QJsonObject statusObject = reader.requiredObject(QStringLiteral("status"));
    const QString bundleID = reader.requiredString(QStringLiteral("bundleID"));
    const QString appVersion = reader.requiredString(QStringLiteral("appVersion"));
    const QString channel = reader.requiredString(QStringLiteral("channel"));
    const double seconds = reader.requiredNumber(QStringLiteral("checkedAt"));
    // The range check comes before the multiply, so seconds * 1000 (at most 1e14) always fits in
    // the 64-bit result of llround.
    if (!reader.ok() || !std::isfinite(seconds) || std::fabs(seconds) > maximumSeconds)
        return std::nullopt;
    std::optional<ServiceStatus> status = ServiceStatus::fromJson(statusObject);
    if (!status)
        return std::nullopt;
    // Example: 86400.25 seconds becomes 86400250 ms, which is 2001-01-02 00:00:00.250 UTC;
    // fractions below a millisecond are rounded away.
    const QDateTime checkedAt = referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    return ServiceSnapshot{*std::move(status), bundleID, appVersion, DistributionChannel(channel), checkedAt};
}

std::optional<ServiceSnapshot> ServiceSnapshot::decode(const QByteArray &json)
{
    return QuorixJson::decode<ServiceSnapshot>(json);
}

QJsonObject ServiceSnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("status"), status.toJson()},
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("channel"), channel.toJson()},
        {QStringLiteral("checkedAt"), double(referenceDate().msecsTo(checkedAt)) / 1000.0},
    };
}

QByteArray ServiceSnapshot::encode() const
{
    return QuorixJson::encode(toJson());
}
