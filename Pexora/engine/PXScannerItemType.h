#pragma once

#include <QString>
#include <QHashFunctions>
#include <array>
#include <optional>

// The source of a scan item; also keys the scanner's item lists, statuses and list sections.
// Declaration order matters: items are ordered by source through this index.
enum class PXScannerItemType : int {
    attached,
    device,
    bonjour,
    ssdp,
    web,
    rtsp,
    onvif,
    unifi,
    axis,
    psia,
    cgi,
    wifi,
    arp,
    other,
};

namespace PXScannerItemTypes {

inline constexpr std::array<PXScannerItemType, 14> allCases = {
    PXScannerItemType::attached, PXScannerItemType::device, PXScannerItemType::bonjour,
    PXScannerItemType::ssdp,     PXScannerItemType::web,    PXScannerItemType::rtsp,
    PXScannerItemType::onvif,    PXScannerItemType::unifi,  PXScannerItemType::axis,
    PXScannerItemType::psia,     PXScannerItemType::cgi,    PXScannerItemType::wifi,
    PXScannerItemType::arp,      PXScannerItemType::other,
};

// The case name, which is also the JSON form.
QString rawValue(PXScannerItemType type);
// Exact, case-sensitive; nothing for any other text.
std::optional<PXScannerItemType> fromRawValue(const QString &raw);
// Section title and the identity of the source's placeholder item.
QString title(PXScannerItemType type);

} // namespace PXScannerItemTypes

inline size_t qHash(PXScannerItemType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}
