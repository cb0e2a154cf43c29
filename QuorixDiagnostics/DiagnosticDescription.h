#pragma once

#include <QString>

// The support description as the service accepts it.
namespace DiagnosticDescription {

// The longest description the service takes, in UTF-16 code units.
inline constexpr qsizetype maxUnits = 4000;

// The longest prefix of whole characters (grapheme clusters) of at most maxUnits UTF-16 units;
// a text within the limit comes back whole. The support form passes every edit through it.
QString limit(const QString &text);

} // namespace DiagnosticDescription
