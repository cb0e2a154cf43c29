#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// The verdict on a device, from the strongest camera verdict to the weakest. Declaration order is
// the rank: wherever two classifications are compared, the rank is what counts.
enum class PXDeviceClassification : int {
    confirmedCamera,
    likelyCamera,
    possibleCamera,
    unknown,
    other,
};

namespace PXDeviceClassifications {

inline constexpr std::array<PXDeviceClassification, 5> allCases = {
    PXDeviceClassification::confirmedCamera, PXDeviceClassification::likelyCamera,
    PXDeviceClassification::possibleCamera,  PXDeviceClassification::unknown,
    PXDeviceClassification::other,
};

// 0 for confirmedCamera .. 4 for other.
constexpr int rank(PXDeviceClassification classification)
{
    return static_cast<int>(classification);
}

// The case name, which is also the JSON form.
QString rawValue(PXDeviceClassification classification);
// Exact, case-sensitive: a title such as "Likely Camera" constructs nothing.
std::optional<PXDeviceClassification> fromRawValue(const QString &raw);
// What every screen shows, e.g. "Unknown Device".
QString title(PXDeviceClassification classification);

QJsonValue toJson(PXDeviceClassification classification);
// A JSON string holding a raw text; anything else fails, with the reason in *error.
std::optional<PXDeviceClassification> fromJson(const QJsonValue &value, QString *error = nullptr);

} // namespace PXDeviceClassifications

size_t qHash(PXDeviceClassification classification, size_t seed = 0) noexcept;
