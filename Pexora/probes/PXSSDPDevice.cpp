/*
 * Decides whether a record looks like a camera by a lower-case substring search over its text
 * fields, and hashes a record over every field that equality compares, so records can sit in
 * hashed containers.
 */
#include "Pexora/probes/PXSSDPDevice.h"

#include <QStringList>

bool PXSSDPDevice::isCamera() const
{
    QStringList parts;
    for (const std::optional<QString> &part : {searchTarget, server, uniqueServiceName})
        if (part)
            parts.append(*part);
    if (location)
        parts.append(location->toString(QUrl::FullyEncoded));
    for (const std::optional<QString> &part : {friendlyName, manufacturer, modelName, deviceType})
        if (part)
            parts.append(*part);
    // Joining with spaces and lower-casing lets one case-insensitive test cover all fields at
    // once; a two-word marker can also match across the join of two neighbouring fields.
    const QString joined = parts.join(QLatin1Char(' ')).toLower();
    // The markers are lower case because the joined text is.
    for (const char *sign : {"digitalsecuritycamera", "networkvideotransmitter", "network camera"})
        if (joined.contains(QLatin1String(sign)))
            return true;
    return false;
}

size_t qHash(const PXSSDPDevice &d, size_t seed) noexcept
{
    // An absent text hashes like an empty one; equal records still always hash equal.
    auto text = [](const std::optional<QString> &t) { return t ? *t : QString(); };
    seed = qHashMulti(seed, d.id, d.address, d.location ? d.location->toString() : QString(), text(d.searchTarget),
                      text(d.server), text(d.uniqueServiceName));
    // QMap iterates in key order, so equal header maps feed the same sequence into the hash.
    for (auto it = d.headers.cbegin(); it != d.headers.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return qHashMulti(seed, text(d.friendlyName), text(d.manufacturer), text(d.modelName), text(d.deviceType));
}
