#include "QuorixCore/ClientIdentity.h"

#include "QuorixCore/BundleInformation.h"

namespace {

// Only a text is taken; a missing value or one of another type reads as the empty text.
QString infoText(const BundleInformation &bundle, const QString &key)
{
    const QVariant value = bundle.infoValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

ClientIdentity ClientIdentity::fromBundle(const BundleInformation &bundle, const QString &channelKey)
{
    ClientIdentity identity;
    identity.bundleID = bundle.bundleIdentifier().value_or(QString());
    identity.version = infoText(bundle, QStringLiteral("CFBundleShortVersionString"));
    identity.build = infoText(bundle, QStringLiteral("CFBundleVersion"));
    identity.channel = DistributionChannel(infoText(bundle, channelKey));
    identity.platform = currentPlatform;
    return identity;
}
