#include "Pexora/engine/PXScanPolicy.h"

#include "Pexora/engine/PXSystemConditions.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace {

std::mutex sourcesMutex;
PXScanPolicy::Sources injectedSources;

PXScanPolicy::Sources currentSources()
{
    PXScanPolicy::Sources s;
    {
        std::lock_guard lock(sourcesMutex);
        s = injectedSources;
    }
    if (!s.lowPowerMode)
        s.lowPowerMode = [] { return PXSystemConditions::lowPowerModeEnabled(); };
    if (!s.thermalState)
        s.thermalState = [] { return PXSystemConditions::thermalState(); };
    if (!s.pathMonitor)
        s.pathMonitor = &PXSystemConditions::monitorPath;
    return s;
}

// Budget requests block their worker for up to half a second; they get threads of their own so
// they never starve other pooled work (or the path queries they wait for).
QThreadPool &budgetPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

int PXScanPolicy::budget(bool lowPowerMode, ThermalState thermal, const std::optional<NetworkPath> &path)
{
    int budget = lowPowerMode ? 20 : 60;
    if (thermal == ThermalState::critical)
        budget = 10;
    else if (thermal == ThermalState::serious)
        budget = 20;

    if (!path)
        return budget;
    // A constrained path settles it; the expensive test is not made.
    if (path->isConstrained)
        return std::min(budget, 12);
    if (path->isExpensive)
        return std::min(budget, 24);
    return budget;
}

QFuture<int> PXScanPolicy::concurrencyBudget()
{
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    promise->start();

    const Sources sources = currentSources();
    budgetPool().start([promise, sources] {
        // The path wait runs alongside the other two reads, so a slow power-profile answer does
        // not add to the half second.
        const auto waiter = PathWaiter::create(sources.pathMonitor);
        waiter->start();
        const bool lowPower = sources.lowPowerMode();
        const ThermalState thermal = sources.thermalState();
        const std::optional<NetworkPath> path = waiter->wait();
        promise->addResult(budget(lowPower, thermal, path));
        promise->finish();
    });
    return future;
}

void PXScanPolicy::setSources(Sources sources)
{
    std::lock_guard lock(sourcesMutex);
    injectedSources = std::move(sources);
}

std::shared_ptr<PXScanPolicy::PathWaiter> PXScanPolicy::PathWaiter::create(PathMonitor monitor,
                                                                           std::chrono::milliseconds limit)
{
    return std::make_shared<PathWaiter>(Token{}, std::move(monitor), limit);
}

PXScanPolicy::PathWaiter::PathWaiter(Token, PathMonitor monitor, std::chrono::milliseconds limit)
    : m_monitor(std::move(monitor))
    , m_limit(limit)
{
}

void PXScanPolicy::PathWaiter::start()
{
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    if (!m_monitor)
        return;
    // The monitor may outlive the wait; it holds the waiter weakly and finds it gone.
    std::weak_ptr<PathWaiter> weak = weak_from_this();
    std::function<void()> stop = m_monitor([weak](std::optional<NetworkPath> path) {
        if (const auto self = weak.lock())
            self->finish(path);
    });
    bool stopNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_completed.load())
            stopNow = true;
        else
            m_stopMonitor = std::move(stop);
    }
    // A path delivered from inside the monitor's start already finished the wait.
    if (stopNow && stop)
        stop();
}

std::optional<PXScanPolicy::NetworkPath> PXScanPolicy::PathWaiter::wait()
{
    {
        std::unique_lock lock(m_mutex);
        m_resolved.wait_until(lock, m_deadline, [this] { return m_hasResult; });
    }
    finish(std::nullopt); // the time-out; does nothing when a path came first
    // A path that won just before the time-out may still be stopping the monitor; its result
    // follows at once.
    std::unique_lock lock(m_mutex);
    m_resolved.wait(lock, [this] { return m_hasResult; });
    return m_result;
}

void PXScanPolicy::PathWaiter::finish(std::optional<NetworkPath> path)
{
    bool expected = false;
    if (!m_completed.compare_exchange_strong(expected, true))
        return;
    // The monitor is stopped before the waiting caller resumes. When start() has not stored the
    // stop yet, start() itself stops the monitor, still before the caller can wait.
    std::function<void()> stop;
    {
        std::lock_guard lock(m_mutex);
        stop = std::move(m_stopMonitor);
        m_stopMonitor = nullptr;
    }
    if (stop)
        stop();
    {
        std::lock_guard lock(m_mutex);
        m_result = path;
        m_hasResult = true;
    }
    m_resolved.notify_all();
}
