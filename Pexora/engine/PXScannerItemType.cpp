/*
 * Maps each item type to its raw name and its section title through one table indexed by the
 * enum's integer value.
 */
#include "Pexora/engine/PXScannerItemType.h"

namespace {

struct TypeInfo {
    const char *raw;
    const char *title;
};

// The entries must match the enum's declaration order and count: rawValue(bonjour) reads index 2,
// "bonjour", and title(arp) reads index 12, "Unknown Devices".
constexpr std::array<TypeInfo, 14> infos = {{
    {"attached", "Attached Cameras"},
    {"device", "Network Devices"},
    {"bonjour", "Bonjour Devices"},
    {"ssdp", "SSDP Devices"},
    {"web", "Web Services"},
    {"rtsp", "Possible RTSP Cameras"},
    {"onvif", "Confirmed ONVIF Cameras"},
    {"unifi", "UniFi Devices"},
    {"axis", "Axis Cameras"},
    {"psia", "PSIA Cameras"},
    {"cgi", "Other Cameras (CGI)"},
    {"wifi", "Wi-Fi Devices"},
    {"arp", "Unknown Devices"},
    {"other", "Other Devices (Non-Cameras)"},
}};

} // namespace

namespace PXScannerItemTypes {

QString rawValue(PXScannerItemType type)
{
    return QString::fromLatin1(infos[static_cast<size_t>(type)].raw);
}

std::optional<PXScannerItemType> fromRawValue(const QString &raw)
{
    // This is a linear scan over all fourteen cases; "Bonjour" finds nothing because the
    // comparison is exact.
    for (PXScannerItemType type : allCases) {
        if (raw == QLatin1String(infos[static_cast<size_t>(type)].raw))
            return type;
    }
    return std::nullopt;
}

QString title(PXScannerItemType type)
{
    return QString::fromLatin1(infos[static_cast<size_t>(type)].title);
}

} // namespace PXScannerItemTypes
