#include "QuorixDevice/NetworkConnectivity.h"

#include "QuorixDevice/RtnetlinkPathMonitor.h"

#include <mutex>
#include <utility>

// Shared with the monitors' update handlers, which hold it weakly: a handler that outlives its
// owner finds the state gone and does nothing.
struct NetworkConnectivity::State {
    mutable std::mutex mutex;
    bool online = false;
    std::shared_ptr<PathMonitor> monitor;
    long long run = 0;
};

NetworkConnectivity::NetworkConnectivity(MonitorFactory makeMonitor)
    : m_state(std::make_shared<State>())
    , m_makeMonitor(std::move(makeMonitor))
{
    if (!m_makeMonitor)
        m_makeMonitor = [] { return std::make_unique<RtnetlinkPathMonitor>(); };
}

NetworkConnectivity::~NetworkConnectivity()
{
    stop();
}

void NetworkConnectivity::start(std::function<void(bool online)> onChange)
{
    // Making, cancelling and starting monitors all happen outside the lock: a monitor may deliver
    // (and so take the lock) before start() returns.
    // The local reference keeps the monitor alive should a stop() on another thread take it out
    // meanwhile; it is then cancelled before it starts, and starting it does nothing.
    const std::shared_ptr<PathMonitor> started = m_makeMonitor();
    std::shared_ptr<PathMonitor> previous;
    long long run = 0;
    {
        const std::lock_guard lock(m_state->mutex);
        run = ++m_state->run;
        previous = std::exchange(m_state->monitor, started);
    }
    if (previous)
        previous->cancel();
    previous.reset();

    const std::weak_ptr<State> weakState = m_state;
    started->start([weakState, run, onChange = std::move(onChange)](bool usable) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        {
            const std::lock_guard lock(state->mutex);
            if (run != state->run || usable == state->online)
                return;
            state->online = usable;
        }
        if (onChange)
            onChange(usable);
    });
}

void NetworkConnectivity::stop()
{
    std::shared_ptr<PathMonitor> monitor;
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->run;
        monitor = std::move(m_state->monitor);
    }
    if (monitor)
        monitor->cancel();
}

bool NetworkConnectivity::isOnline() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->online;
}
