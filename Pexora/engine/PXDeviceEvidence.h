#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// One fact behind a verdict, e.g. {"Web title", "IP Camera Login", moderate}.
struct PXDeviceEvidence {
    enum class Strength : int {
        strong,
        moderate,
        weak, // part of the vocabulary; no source of the engine produces it
        informational,
    };

    static constexpr std::array<Strength, 4> allStrengths = {
        Strength::strong, Strength::moderate, Strength::weak, Strength::informational,
    };

    // The case name, which is also the JSON form.
    static QString rawValue(Strength strength);
    // Exact, case-sensitive.
    static std::optional<Strength> strengthFromRawValue(const QString &raw);
    // What the detail screen shows: "Strong", "Moderate", "Weak", "Info".
    static QString title(Strength strength);
    static QJsonValue toJson(Strength strength);
    static std::optional<Strength> strengthFromJson(const QJsonValue &value, QString *error = nullptr);

    QString source;
    QString detail;
    Strength strength = Strength::informational;

    friend bool operator==(const PXDeviceEvidence &, const PXDeviceEvidence &) = default;

    // {"source":…,"detail":…,"strength":…} with the keys in that order.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;
    // All three keys are required; a missing key, a value of the wrong kind or an unknown
    // strength fails, with the reason in *error.
    static std::optional<PXDeviceEvidence> fromJson(const QJsonValue &value, QString *error = nullptr);
};

size_t qHash(PXDeviceEvidence::Strength strength, size_t seed = 0) noexcept;
size_t qHash(const PXDeviceEvidence &evidence, size_t seed = 0) noexcept;
