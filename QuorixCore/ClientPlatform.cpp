/*
 * Maps the four client platforms to their wire strings and JSON values. One table, searched
 * linearly, serves both directions, so adding a platform takes one row. Parsing is exact and
 * case-sensitive, and a JSON value that is not a string fails.
 */
#include "QuorixCore/ClientPlatform.h"

#include <array>

namespace {

struct PlatformName
{
    ClientPlatform platform;
    const char *rawValue;
};

constexpr std::array<PlatformName, 4> platformNames{{
    {ClientPlatform::macos, "macos"},
    {ClientPlatform::ios, "ios"},
    {ClientPlatform::tvos, "tvos"},
    {ClientPlatform::visionos, "visionos"},
}};

} // namespace

QString rawValue(ClientPlatform platform)
{
    for (const PlatformName &entry : platformNames) {
        if (entry.platform == platform)
            return QString::fromLatin1(entry.rawValue);
    }
    // Only for a value outside the table; gives the empty text.
    return QString();
}

std::optional<ClientPlatform> clientPlatformFromRawValue(const QString &rawValue)
{
    for (const PlatformName &entry : platformNames) {
        // "macOS" or "MacOS" matches nothing and is none.
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.platform;
    }
    return std::nullopt;
}

QJsonValue toJson(ClientPlatform platform)
{
    return QJsonValue(rawValue(platform));
}

std::optional<ClientPlatform> clientPlatformFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return clientPlatformFromRawValue(value.toString());
}
