#pragma once

#include <QFuture>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// How many TCP port probes may be in flight at once, from the power mode, the thermal state and
// the cost of the network path, all read afresh at each request. No instances, no state.
class PXScanPolicy
{
public:
    PXScanPolicy() = delete;

    enum class ThermalState { nominal, fair, serious, critical };

    struct NetworkPath {
        bool isConstrained = false; // the user asked to save data
        bool isExpensive = false;   // metered: cellular, hotspot
        friend bool operator==(const NetworkPath &, const NetworkPath &) = default;
    };

    using PathDelivery = std::function<void(std::optional<NetworkPath>)>;
    // Starts watching the network path. The delivery may be called from any thread, at once or
    // later, once or more, or never. Returns what stops the watch (may be empty).
    using PathMonitor = std::function<std::function<void()>(PathDelivery)>;

    // Where the three conditions come from. The readers run on a worker thread, never on the
    // caller's; an empty member stands for the system's own source.
    struct Sources {
        std::function<bool()> lowPowerMode;
        std::function<ThermalState()> thermalState;
        PathMonitor pathMonitor;
    };

    // The budget: 60, 20 in low-power mode or a serious thermal state, 10 when critical; at most
    // 12 on a constrained path and 24 on an expensive one. Resolves within about half a second
    // (the wait for the path); the caller's thread is never blocked.
    static QFuture<int> concurrencyBudget();

    // The rule itself; no path means no limit from the path.
    static int budget(bool lowPowerMode, ThermalState thermal, const std::optional<NetworkPath> &path);

    // Tests replace the sources; default-constructed Sources restore the system's.
    static void setSources(Sources sources);

    static constexpr std::chrono::milliseconds pathWaitLimit{500};

    // One bounded wait for the current network path: whichever of the first delivery and the
    // time-out comes first wins, exactly once; later deliveries find the waiter done (or gone).
    class PathWaiter : public std::enable_shared_from_this<PathWaiter>
    {
        struct Token {}; // waiters are made only through create(), always owned by a shared_ptr

    public:
        static std::shared_ptr<PathWaiter> create(PathMonitor monitor,
                                                  std::chrono::milliseconds limit = pathWaitLimit);

        // Starts the monitor and the clock; returns at once.
        void start();
        // Blocks the calling worker thread until a path arrives or the limit has passed since
        // start(); nothing on time-out.
        std::optional<NetworkPath> wait();
        // Resolves the wait with the given path the first time; later calls do nothing.
        void finish(std::optional<NetworkPath> path);

        PathWaiter(Token, PathMonitor monitor, std::chrono::milliseconds limit);

    private:

        PathMonitor m_monitor;
        std::chrono::milliseconds m_limit;
        std::chrono::steady_clock::time_point m_deadline;
        std::atomic<bool> m_completed{false};
        std::mutex m_mutex;
        std::condition_variable m_resolved;
        bool m_hasResult = false;
        std::optional<NetworkPath> m_result;
        std::function<void()> m_stopMonitor;
    };
};
