#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The service's date texts: ISO 8601 date-times with a zone designator, with or without
// fractional seconds. A text without a zone gives no date.
namespace ServiceDate {

std::optional<QDateTime> parse(const std::optional<QString> &text);

} // namespace ServiceDate
