#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The clock and the wait of the check-in loop. The real ones count the time the computer spent
// suspended, so a laptop that slept through the day's interval checks in as soon as it wakes.
namespace CheckInClock {

// A monotonic reading; only differences mean anything.
using Now = std::function<std::chrono::nanoseconds()>;

// A running wait. Destroying it cancels it: its callback then never runs.
class Wait
{
public:
    virtual ~Wait() = default;
};

// Waits `delay`, then runs `woke` once on the calling (main) thread.
using Sleep = std::function<std::unique_ptr<Wait>(std::chrono::nanoseconds delay, std::function<void()> woke)>;

// CLOCK_BOOTTIME: monotonic, suspend included.
std::chrono::nanoseconds bootTime();
// A wait on a CLOCK_BOOTTIME timer, delivered through the thread's event loop; no slack.
std::unique_ptr<Wait> sleepBootTime(std::chrono::nanoseconds delay, std::function<void()> woke);

} // namespace CheckInClock
