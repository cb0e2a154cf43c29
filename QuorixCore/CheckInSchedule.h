#pragma once

#include <chrono>
#include <optional>

// The timing of the device check-in: a day between regular check-ins, and a backoff of 5, 10,
// 20, 40, then 60 minutes after failures in a row.
namespace CheckInSchedule {

inline constexpr std::chrono::seconds interval{86400};

// Zero without a previous check-in, else interval minus the time elapsed, kept within zero and
// the interval.
std::chrono::nanoseconds remaining(std::optional<std::chrono::nanoseconds> elapsed);
// The delay after `attempt` failures in a row (0 and negative count as 1).
std::chrono::seconds retryDelay(long long attempt);

} // namespace CheckInSchedule
