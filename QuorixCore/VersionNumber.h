#pragma once

#include <QString>

#include <optional>
#include <vector>

// Dotted version texts ("1", "1.2", "1.2.3") and their comparison.
namespace VersionNumber {

using Components = std::vector<int>;

// One to three pieces of 1-9 ASCII digits, padded with zeros to three components; none for
// anything else (no trimming, sign, blank or suffix).
std::optional<Components> parse(const QString &text);
// Whether a is newer than b, component by component.
bool isNewer(const Components &a, const Components &b);
// Whether the app version is newer than production (true when there is no production version).
std::optional<bool> isPrerelease(const QString &appVersion, const std::optional<QString> &production);
// Whether the minimum version is newer than the app version (false when there is no minimum).
std::optional<bool> isDeprecated(const QString &appVersion, const std::optional<QString> &minimum);

} // namespace VersionNumber
