/*
 * Formats and converts nanosecond durations for log lines.
 */
#include "QuorixCore/QuorixDuration.h"

namespace QuorixDuration {

QString logDescription(std::chrono::nanoseconds duration)
{
    // duration_cast truncates toward zero: 59.9 s is "59s".
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + QLatin1Char('s');
}

double secondsValue(std::chrono::nanoseconds duration)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // Whole seconds and the leftover nanoseconds are converted separately. Both truncate toward
    // zero, so -1.5 s splits into -1 and -0.5.
    return double(whole.count()) + double((duration - whole).count()) / 1e9;
}

} // namespace QuorixDuration
