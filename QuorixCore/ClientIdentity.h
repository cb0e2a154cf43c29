#pragma once

#include "QuorixCore/ClientPlatform.h"
#include "QuorixCore/DistributionChannel.h"

#include <QString>

class BundleInformation;

// The running application build, as the service is told about it with every request.
struct ClientIdentity
{
    // The information-list key under which a build declares its distribution channel.
    static constexpr const char *channelInfoKey = "QuorixDistributionChannel";
    // What this build reports as its platform.
    static constexpr ClientPlatform currentPlatform = ClientPlatform::macos;

    QString bundleID;
    QString version;
    QString build;
    DistributionChannel channel;
    ClientPlatform platform = currentPlatform;

    // Reads the bundle and never fails: a missing or non-text value becomes the empty text.
    static ClientIdentity fromBundle(const BundleInformation &bundle,
                                     const QString &channelKey = QString::fromLatin1(channelInfoKey));

    bool operator==(const ClientIdentity &) const = default;
};
