#pragma once

#include <QString>

#include <optional>

// What a camera tells about itself when asked with GetDeviceInformation. A value always carries at
// least one field; an answer without any of them yields no value.
struct PXOnvifDeviceInformation {
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    std::optional<QString> firmwareVersion;
    std::optional<QString> serialNumber;
    std::optional<QString> hardwareID;

    friend bool operator==(const PXOnvifDeviceInformation &, const PXOnvifDeviceInformation &) = default;
};
