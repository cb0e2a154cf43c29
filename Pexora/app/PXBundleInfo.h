#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The bundle information: the program's identity and build settings, compiled in as a resource
// and filled at build time. Read-only for the whole run.
class PXBundleInfo
{
public:
    static constexpr const char *identifierKey = "CFBundleIdentifier";
    static constexpr const char *shortVersionKey = "CFBundleShortVersionString";
    static constexpr const char *versionKey = "CFBundleVersion";
    static constexpr const char *displayNameKey = "CFBundleDisplayName";
    static constexpr const char *nameKey = "CFBundleName";
    static constexpr const char *distributionChannelKey = "QuorixDistributionChannel";
    static constexpr const char *updateFeedKey = "PXUpdateFeedURL";
    static constexpr const char *crashEndpointKey = "PXCrashReportEndpoint";
    static constexpr const char *websiteURLKey = "PXWebsiteURL";
    static constexpr const char *supportAddressKey = "PXSupportAddress";
    static constexpr const char *shareURLKey = "PXShareURL";
    static constexpr const char *downloadURLKey = "PXDownloadURL";

    // The program's own bundle information.
    static const PXBundleInfo &main();
    // Bundle information from a JSON object; anything else gives an empty one.
    static PXBundleInfo fromJson(const QByteArray &json);

    PXBundleInfo() = default;
    explicit PXBundleInfo(QVariantMap values);

    // The text under `key`, or an empty text.
    QString value(const char *key) const;
    bool contains(const char *key) const;
    const QVariantMap &values() const { return m_values; }

    QString identifier() const { return value(identifierKey); }
    QString shortVersion() const { return value(shortVersionKey); }
    QString version() const { return value(versionKey); }
    // The display name, or the name when there is none.
    QString displayName() const;
    QString updateFeed() const { return value(updateFeedKey); }
    QString crashEndpoint() const { return value(crashEndpointKey); }

private:
    QVariantMap m_values;
};
