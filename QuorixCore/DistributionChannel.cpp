/*
 * Gives the named channel factories, the direct test, the JSON round trip and a hash over the raw
 * text. Any string survives decoding and encoding unchanged, so channels the code does not name
 * are kept.
 */
#include "QuorixCore/DistributionChannel.h"

DistributionChannel DistributionChannel::appStore() { return DistributionChannel(QStringLiteral("app-store")); }
DistributionChannel DistributionChannel::direct() { return DistributionChannel(QStringLiteral("direct")); }
DistributionChannel DistributionChannel::ios() { return DistributionChannel(QStringLiteral("ios")); }
DistributionChannel DistributionChannel::tvos() { return DistributionChannel(QStringLiteral("tvos")); }
DistributionChannel DistributionChannel::visionos() { return DistributionChannel(QStringLiteral("visionos")); }
DistributionChannel DistributionChannel::unspecified() { return DistributionChannel(); }

bool DistributionChannel::isDirect() const
{
    // "mac-direct" has no factory but still counts as direct, so a decoded "mac-direct" differs
    // from direct() under == yet agrees with it here.
    return m_rawValue == QLatin1String("direct") || m_rawValue == QLatin1String("mac-direct");
}

QJsonValue DistributionChannel::toJson() const
{
    return QJsonValue(m_rawValue);
}

std::optional<DistributionChannel> DistributionChannel::fromJson(const QJsonValue &value)
{
    // Any JSON string is accepted, the empty one included; numbers, null, arrays and objects give
    // none.
    if (!value.isString())
        return std::nullopt;
    return DistributionChannel(value.toString());
}

size_t qHash(const DistributionChannel &channel, size_t seed) noexcept
{
    return qHash(channel.rawValue(), seed);
}
