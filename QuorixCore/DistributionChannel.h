#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include <optional>

// How a build was distributed. Any text is a channel; the named ones are the service's own.
class DistributionChannel
{
public:
    DistributionChannel() = default;
    explicit DistributionChannel(QString rawValue) : m_rawValue(std::move(rawValue)) {}

    static DistributionChannel appStore();
    static DistributionChannel direct();
    static DistributionChannel ios();
    static DistributionChannel tvos();
    static DistributionChannel visionos();
    // The channel of a build that declares none: the empty text.
    static DistributionChannel unspecified();

    const QString &rawValue() const { return m_rawValue; }
    // Exactly "direct" or "mac-direct", letter case included.
    bool isDirect() const;

    // A channel is one JSON string.
    QJsonValue toJson() const;
    static std::optional<DistributionChannel> fromJson(const QJsonValue &value);

    bool operator==(const DistributionChannel &) const = default;

private:
    QString m_rawValue;
};

size_t qHash(const DistributionChannel &channel, size_t seed = 0) noexcept;
