#include "QuorixAccount/CheckInClock.h"

#include "QuorixAccount/AccountLog.h"
#include "QuorixCore/QuorixLogger.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace CheckInClock {

namespace {

timespec toTimespec(std::chrono::nanoseconds value)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(value);
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(seconds.count());
    spec.tv_nsec = static_cast<long>((value - seconds).count());
    return spec;
}

// A one-shot timerfd on CLOCK_BOOTTIME watched by a socket notifier.
class BootTimerWait final : public Wait
{
public:
    BootTimerWait(std::chrono::nanoseconds delay, std::function<void()> woke) : m_woke(std::move(woke))
    {
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            // Without a suspend-aware timer the wait still ends, only later after a suspend.
            accountLogger().warning(QStringLiteral("No boot-time timer (errno %1); using a monotonic timer").arg(errno));
            m_fallback = std::make_unique<QTimer>();
            m_fallback->setSingleShot(true);
            m_fallback->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_fallback.get(), &QTimer::timeout, m_fallback.get(), [this] { fire(); });
            m_fallback->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
            return;
        }
        itimerspec spec{};
        // A zero it_value disarms the timer; the shortest wait is one nanosecond.
        spec.it_value = toTimespec(std::max(delay, std::chrono::nanoseconds(1)));
        ::timerfd_settime(m_fd, 0, &spec, nullptr);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            std::uint64_t expirations = 0;
            if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
                return;
            m_notifier->setEnabled(false);
            fire();
        });
    }

    ~BootTimerWait() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void fire()
    {
        // The callback usually destroys this wait, so it runs on a later turn of the event loop,
        // outside the notifier's signal; destroying the wait first drops it.
        QTimer::singleShot(0, &m_context, [this] {
            std::function<void()> woke = std::move(m_woke);
            m_woke = nullptr;
            if (woke)
                woke();
        });
    }

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_fallback;
    std::function<void()> m_woke;
    QObject m_context;
};

} // namespace

std::chrono::nanoseconds bootTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::unique_ptr<Wait> sleepBootTime(std::chrono::nanoseconds delay, std::function<void()> woke)
{
    return std::make_unique<BootTimerWait>(delay, std::move(woke));
}

} // namespace CheckInClock
