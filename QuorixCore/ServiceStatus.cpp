/*
 * Holds the service's answer about a build and moves it to and from JSON, with every key optional.
 * fromJson gives accountConfigured false and diagnosticsEnabled true when they are missing, and
 * rejects the object when the reader reports a failure. rederived copies a status and recomputes
 * its version verdicts through VersionNumber for another app version.
 */
#include "QuorixCore/ServiceStatus.h"

#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/VersionNumber.h"

ServiceStatus ServiceStatus::rederived(const QString &appVersion) const
{
    ServiceStatus copy = *this;
    // When isPrerelease is unset or false, the copy keeps that value and isDeprecated becomes
    // none; only a status marked prerelease has both verdicts recomputed.
    if (!isPrerelease) {
        copy.isDeprecated = std::nullopt;
        return copy;
    }
    // Each verdict is none when appVersion does not parse, as with "1.2-beta"; with production
    // "1.2" and app "1.3", isPrerelease becomes true.
    copy.isPrerelease = VersionNumber::isPrerelease(appVersion, productionVersion);
    copy.isDeprecated = VersionNumber::isDeprecated(appVersion, minimumVersion);
    return copy;
}

std::optional<ServiceStatus> ServiceStatus::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    ServiceStatus status;
    status.service = reader.optionalString(QStringLiteral("service"));
    status.project = reader.optionalString(QStringLiteral("project"));
    status.productionVersion = reader.optionalString(QStringLiteral("productionVersion"));
    status.minimumVersion = reader.optionalString(QStringLiteral("minimumVersion"));
    status.isPrerelease = reader.optionalBool(QStringLiteral("isPrerelease"));
    status.isDeprecated = reader.optionalBool(QStringLiteral("isDeprecated"));
    status.accountConfigured = reader.optionalBool(QStringLiteral("accountConfigured")).value_or(false);
    status.diagnosticsEnabled = reader.optionalBool(QStringLiteral("diagnosticsEnabled")).value_or(true);
    // Every key is read before this one check, so a single failing key rejects the whole status.
    if (!reader.ok())
        return std::nullopt;
    return status;
}

std::optional<ServiceStatus> ServiceStatus::decode(const QByteArray &json)
{
    return QuorixJson::decode<ServiceStatus>(json);
}

QJsonObject ServiceStatus::toJson() const
{
    QJsonObject object;
    QuorixJson::insertOptional(object, QStringLiteral("service"), service);
    QuorixJson::insertOptional(object, QStringLiteral("project"), project);
    QuorixJson::insertOptional(object, QStringLiteral("productionVersion"), productionVersion);
    QuorixJson::insertOptional(object, QStringLiteral("minimumVersion"), minimumVersion);
    QuorixJson::insertOptional(object, QStringLiteral("isPrerelease"), isPrerelease);
    QuorixJson::insertOptional(object, QStringLiteral("isDeprecated"), isDeprecated);
    object.insert(QStringLiteral("accountConfigured"), accountConfigured);
    object.insert(QStringLiteral("diagnosticsEnabled"), diagnosticsEnabled);
    return object;
}

QByteArray ServiceStatus::encode() const
{
    return QuorixJson::encode(toJson());
}
