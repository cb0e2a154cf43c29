/*
 * Maps each classification to its raw text and display title through one table indexed by the
 * enum's value, so the table rows must stay in the enum's declaration order. The JSON form is the
 * raw text, and hashing goes through that text too.
 */
#include "Pexora/engine/PXDeviceClassification.h"

namespace {

struct Info {
    QString raw;
    QString title;
};

const std::array<Info, 5> &infos()
{
    static const std::array<Info, 5> table = {{
        {QStringLiteral("confirmedCamera"), QStringLiteral("Confirmed Camera")},
        {QStringLiteral("likelyCamera"), QStringLiteral("Likely Camera")},
        {QStringLiteral("possibleCamera"), QStringLiteral("Possible Camera")},
        {QStringLiteral("unknown"), QStringLiteral("Unknown Device")},
        {QStringLiteral("other"), QStringLiteral("Other Device")},
    }};
    return table;
}

} // namespace

namespace PXDeviceClassifications {

QString rawValue(PXDeviceClassification classification)
{
    // Only declared enumerators are valid here, since the value is used directly as the table
    // index.
    return infos()[static_cast<size_t>(classification)].raw;
}

std::optional<PXDeviceClassification> fromRawValue(const QString &raw)
{
    // A linear scan over the five cases that returns the first whose raw text matches.
    for (PXDeviceClassification c : allCases) {
        if (raw == infos()[static_cast<size_t>(c)].raw)
            return c;
    }
    return std::nullopt;
}

QString title(PXDeviceClassification classification)
{
    return infos()[static_cast<size_t>(classification)].title;
}

QJsonValue toJson(PXDeviceClassification classification)
{
    return rawValue(classification);
}

std::optional<PXDeviceClassification> fromJson(const QJsonValue &value, QString *error)
{
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("classification: expected a string");
        return std::nullopt;
    }
    const auto c = fromRawValue(value.toString());
    // On success *error is left as it was.
    if (!c && error)
        *error = QStringLiteral("classification: unknown value \"%1\"").arg(value.toString());
    return c;
}

} // namespace PXDeviceClassifications

size_t qHash(PXDeviceClassification classification, size_t seed) noexcept
{
    // Hashing the raw text gives equal classifications equal hashes.
    return qHash(PXDeviceClassifications::rawValue(classification), seed);
}
