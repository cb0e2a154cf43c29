#pragma once

#include "Pexora/probes/PXOnvifDeviceInformation.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One ONVIF camera endpoint that answered a WS-Discovery Probe, with the device information it
// gave when asked. The prober keys its records by `address`.
struct PXOnvifProbeMatch {
    enum class DiscoveryVersion {
        april2005, // "WS-Discovery 2005"
        version11, // "WS-Discovery 1.1"
    };

    std::optional<QString> address;     // endpoint reference address (an identifier, not a host)
    std::optional<QList<QUrl>> xaddrs;  // local service addresses, each with an explicit port
    QStringList types;                  // e.g. "dp0:NetworkVideoTransmitter"
    QStringList scopes;                 // announced scope URIs
    std::optional<QString> hardware;    // from the scope carrying "/hardware/"
    std::optional<QString> deviceName;  // from the scope carrying "/name/"
    std::optional<QString> location;    // from the scope carrying "/location/"
    DiscoveryVersion discoveryVersion = DiscoveryVersion::april2005;
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    std::optional<QString> firmwareVersion;
    std::optional<QString> serialNumber;
    std::optional<QString> hardwareID;

    friend bool operator==(const PXOnvifProbeMatch &, const PXOnvifProbeMatch &) = default;

    // "WS-Discovery 2005" or "WS-Discovery 1.1".
    static QString text(DiscoveryVersion version);

    // The stored record (this) combined with a newly read one of the same address.
    PXOnvifProbeMatch merged(const PXOnvifProbeMatch &newer) const;
    // This record with the device information written in; absent fields keep their value.
    PXOnvifProbeMatch applying(const PXOnvifDeviceInformation &information) const;

    // The value after "/key/" in the first scope carrying it, percent-decoded, with "/" shown
    // as " · ". Absent when no scope carries the key or its value is not decodable.
    static std::optional<QString> scopeValue(const QString &key, const QStringList &scopes);
};

// The prober's records keyed by endpoint address, as its stream delivers them.
using PXOnvifProbeMatchMap = QMap<QString, PXOnvifProbeMatch>;

Q_DECLARE_METATYPE(PXOnvifProbeMatch)
