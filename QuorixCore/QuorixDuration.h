#pragma once

#include <QString>

#include <chrono>

// Elapsed times in log lines.
namespace QuorixDuration {

// The whole seconds (the fraction dropped, not rounded) followed by "s".
QString logDescription(std::chrono::nanoseconds duration);
// The length in seconds, fraction included.
double secondsValue(std::chrono::nanoseconds duration);

} // namespace QuorixDuration
