#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// This device as the service knows it.
struct DeviceDescription
{
    QString id;
    QString model;
    QString osVersion;
    // At most 40 characters; whoever builds the record cuts it.
    QString locale;

    // The first 8 characters of id (all of it when shorter): the name people read in logs and
    // on the support form.
    QString shortID() const;

    static std::optional<DeviceDescription> fromJson(const QJsonObject &object);
    static std::optional<DeviceDescription> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const DeviceDescription &) const = default;
};
