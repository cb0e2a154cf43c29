#pragma once

#include "QuorixCore/DistributionChannel.h"
#include "QuorixCore/ServiceStatus.h"

#include <QDateTime>

struct ClientIdentity;

// A service status remembered with the build it was obtained for and when, so a later launch can
// show a status before the network answers.
struct ServiceSnapshot
{
    // A status read back for an identity; provisional when it was recomputed for another version.
    struct Reading
    {
        ServiceStatus status;
        bool isProvisional = false;
        bool operator==(const Reading &) const = default;
    };

    ServiceStatus status;
    QString bundleID;
    QString appVersion;
    DistributionChannel channel;
    QDateTime checkedAt;

    // None for a snapshot of another bundle or channel; the stored status for the same version;
    // else the status rederived for the identity's version, provisional.
    std::optional<Reading> statusFor(const ClientIdentity &identity) const;

    // All five keys required; "checkedAt" is a number of seconds since 2001-01-01 00:00:00 UTC.
    static std::optional<ServiceSnapshot> fromJson(const QJsonObject &object);
    static std::optional<ServiceSnapshot> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    // The reference date of "checkedAt".
    static QDateTime referenceDate();

    bool operator==(const ServiceSnapshot &) const = default;
};
