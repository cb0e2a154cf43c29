/*
 * Converts the service's record of this device between a JSON object and bytes. fromJson reads
 * four required strings through one reader, and toJson writes the same four keys. decode and
 * encode wrap these with QuorixJson.
 */
#include "QuorixCore/DeviceDescription.h"

#include "QuorixCore/QuorixJsonReader.h"

QString DeviceDescription::shortID() const
{
    // For example, "3f9a0c21-77e4" gives "3f9a0c21".
    return id.left(8);
}

std::optional<DeviceDescription> DeviceDescription::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    DeviceDescription device{
        reader.requiredString(QStringLiteral("id")),
        reader.requiredString(QStringLiteral("model")),
        reader.requiredString(QStringLiteral("osVersion")),
        reader.requiredString(QStringLiteral("locale")),
    };
    // One ok() check after all four reads; if any string is missing, there is no device.
    if (!reader.ok())
        return std::nullopt;
    return device;
}

std::optional<DeviceDescription> DeviceDescription::decode(const QByteArray &json)
{
    return QuorixJson::decode<DeviceDescription>(json);
}

QJsonObject DeviceDescription::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("model"), model},
        {QStringLiteral("osVersion"), osVersion},
        {QStringLiteral("locale"), locale},
    };
}

QByteArray DeviceDescription::encode() const
{
    return QuorixJson::encode(toJson());
}
