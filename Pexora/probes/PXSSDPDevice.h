#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// One UPnP service that answered an SSDP M-SEARCH, with the fields of its description document
// once that has been read. One device usually yields several records (one per unique service
// name) with one address; merging them is the scanner's business.
struct PXSSDPDevice {
    QString id;                      // usn; else the location's text; else the sender address
    QString address;                 // the sender's IP address as the socket reports it
    std::optional<QUrl> location;    // only when its host is on the local network
    std::optional<QString> searchTarget;
    std::optional<QString> server;
    std::optional<QString> uniqueServiceName;
    QMap<QString, QString> headers;  // every header of the answer, keys lower-cased
    std::optional<QString> friendlyName;
    std::optional<QString> manufacturer;
    std::optional<QString> modelName;
    std::optional<QString> deviceType;

    // Whether the answer or its description names a camera device or service.
    bool isCamera() const;

    friend bool operator==(const PXSSDPDevice &, const PXSSDPDevice &) = default;
};

size_t qHash(const PXSSDPDevice &device, size_t seed = 0) noexcept;
