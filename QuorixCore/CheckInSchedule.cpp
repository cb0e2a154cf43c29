#include "QuorixCore/CheckInSchedule.h"

#include <algorithm>

namespace CheckInSchedule {

std::chrono::nanoseconds remaining(std::optional<std::chrono::nanoseconds> elapsed)
{
    if (!elapsed)
        return std::chrono::nanoseconds::zero();
    // A clock set back gives a negative elapsed time; the wait still never exceeds a day.
    const std::chrono::nanoseconds since = std::clamp<std::chrono::nanoseconds>(*elapsed, {}, interval);
    return interval - since;
}

std::chrono::seconds retryDelay(long long attempt)
{
    using namespace std::chrono_literals;
    if (attempt >= 6)
        return 60min;
    const long long k = attempt >= 2 ? attempt : 1;
    const long long minutes = std::min(5LL << (k - 1), 60LL);
    return std::chrono::minutes(minutes);
}

} // namespace CheckInSchedule
