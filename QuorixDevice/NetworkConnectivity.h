#pragma once

#include "QuorixDevice/PathMonitor.h"

#include <functional>
#include <memory>

// Whether this computer has a usable network path, and the changes of that answer. Keeps the last
// answer where any thread can read it, and reports only real changes that belong to the monitor
// started last: answers of a replaced or stopped monitor are dropped, even when already on their way.
class NetworkConnectivity
{
public:
    using MonitorFactory = std::function<std::unique_ptr<PathMonitor>()>;

    // Monitors made by `makeMonitor`; by default the rtnetlink monitor of this system.
    explicit NetworkConnectivity(MonitorFactory makeMonitor = {});
    ~NetworkConnectivity();
    NetworkConnectivity(const NetworkConnectivity &) = delete;
    NetworkConnectivity &operator=(const NetworkConnectivity &) = delete;

    // Starts (or restarts) monitoring. `onChange` gets each new answer on the monitor's own
    // thread; a caller that updates interface state moves to its own thread.
    void start(std::function<void(bool online)> onChange);
    // Stops monitoring; the last answer stays readable.
    void stop();
    // The last answer; false before the first report of a usable path.
    bool isOnline() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    MonitorFactory m_makeMonitor;
};
