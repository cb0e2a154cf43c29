#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The service's verdict on the calling build and project.
struct ServiceStatus
{
    std::optional<QString> service;
    std::optional<QString> project;
    std::optional<QString> productionVersion;
    std::optional<QString> minimumVersion;
    std::optional<bool> isPrerelease;
    std::optional<bool> isDeprecated;
    bool accountConfigured = false;
    bool diagnosticsEnabled = true;

    // A copy whose two version verdicts are recomputed for another version of the same app.
    ServiceStatus rederived(const QString &appVersion) const;

    // Missing or null keys take their defaults; a key of the wrong JSON type fails.
    static std::optional<ServiceStatus> fromJson(const QJsonObject &object);
    static std::optional<ServiceStatus> decode(const QByteArray &json);
    // Absent optional members are left out, the two Booleans always written.
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const ServiceStatus &) const = default;
};
