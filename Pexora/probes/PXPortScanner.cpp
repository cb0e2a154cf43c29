#include "Pexora/probes/PXPortScanner.h"

#include "Pexora/probes/PXLocalConnection.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXProbesLog.h"

#include <QHash>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Readiness reports taken per wake-up; more simply wake the poller again.
constexpr int eventsPerWakeUp = 64;

// A connection attempt begun without waiting: the socket when the handshake is under way, or
// the outcome when the kernel knew it at once.
struct Attempt {
    int fd = -1;
    bool connected = false;
};

Attempt connectWithoutWaiting(const QHostAddress &address, quint16 port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(in6->sin6_addr.s6_addr, bytes.c, sizeof(bytes.c));
        // A link-local address means nothing without the link it lives on.
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6->sin6_scope_id = numeric ? index : uint(QNetworkInterface::interfaceIndexFromName(scope));
        }
        length = sizeof(sockaddr_in6);
    } else {
        return {};
    }

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        qCDebug(lcProbes) << "port probe: no socket:" << strerror(errno);
        return {};
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&storage), length) == 0) {
        ::close(fd);
        return {-1, true};
    }
    if (errno == EINPROGRESS)
        return {fd, false};
    ::close(fd);
    return {};
}

// The probes in flight on one thread: their sockets in one epoll set behind one notifier, their
// time limits behind one precise timer armed for the earliest. A probe is a socket and a few
// fields; its outcome costs one readiness report and no objects, timers or queued calls.
class ProbePoller : public QObject
{
public:
    // The poller of the calling thread, made on first use.
    static ProbePoller *forThisThread()
    {
        if (!current)
            current = new ProbePoller;
        return current;
    }

    ~ProbePoller() override
    {
        if (current == this)
            current = nullptr;
        for (auto &[id, probe] : m_probes)
            release(probe);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    quint64 start(const QString &host, quint16 port, std::chrono::milliseconds timeout, QObject *context,
                  PXPortScanner::Completion completion)
    {
        const quint64 id = m_nextId++;
        Probe &probe = m_probes[id];
        probe.port = port;
        probe.completion = std::move(completion);
        if (context) {
            probe.context = context;
            probe.contextGuard = context;
            watchContext(context);
        }
        if (timeout.count() <= 0 || m_epoll < 0) {
            settleLater(id, false);
            return id;
        }
        const QString bare = PXLocalConnection::bareHost(host);
        if (!PXLocalNetwork::isLocalHost(bare)) {
            qCDebug(lcProbes) << "refusing non-local host" << host;
            settleLater(id, false);
            return id;
        }
        probe.deadline = Clock::now() + timeout;
        probe.timed = true;
        m_deadlines.insert({probe.deadline, id});
        armTimer();

        QHostAddress literal;
        if (literal.setAddress(bare)) {
            probe.candidates = {literal};
            tryNext(id);
            return id;
        }
        probe.lookupId = QHostInfo::lookupHost(bare, this, [this, id](const QHostInfo &info) {
            ++m_busy;
            if (const auto it = m_probes.find(id); it != m_probes.end()) {
                it->second.lookupId = -1;
                if (info.error() == QHostInfo::NoError)
                    it->second.candidates = info.addresses();
                tryNext(id);
            }
            --m_busy;
            retireWhenIdle();
        });
        return id;
    }

    void cancel(quint64 id)
    {
        ++m_busy;
        finish(id, false);
        --m_busy;
        retireWhenIdle();
    }

    bool isRunning(quint64 id) const { return m_probes.find(id) != m_probes.end(); }

private:
    struct Probe {
        int fd = -1;
        quint16 port = 0;
        QList<QHostAddress> candidates; // still to try, in order
        int lookupId = -1;
        bool timed = false;
        Clock::time_point deadline;
        QObject *context = nullptr; // the key of its watch; never dereferenced
        QPointer<QObject> contextGuard;
        PXPortScanner::Completion completion;
    };

    ProbePoller()
        : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
        , m_timer(new QTimer(this))
    {
        // The limit is a promise to the caller: a coarse timer could fire a little early.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &ProbePoller::expire);
        if (m_epoll < 0) {
            qCWarning(lcProbes) << "port probe: no epoll set:" << strerror(errno);
            return;
        }
        m_notifier = new QSocketNotifier(qintptr(m_epoll), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ProbePoller::collect);
    }

    // Starts on the next candidate that may be contacted; the probe fails once none is left.
    void tryNext(quint64 id)
    {
        const auto it = m_probes.find(id);
        if (it == m_probes.end())
            return;
        Probe &probe = it->second;
        while (!probe.candidates.isEmpty()) {
            const QHostAddress address = probe.candidates.takeFirst();
            // A local-looking name may still resolve elsewhere; only local addresses are contacted.
            if (!PXLocalNetwork::isLocalAddress(address)) {
                qCDebug(lcProbes) << "skipping non-local address" << address;
                continue;
            }
            const Attempt attempt = connectWithoutWaiting(address, probe.port);
            if (attempt.connected) {
                settleLater(id, true);
                return;
            }
            if (attempt.fd < 0)
                continue;
            epoll_event event{};
            event.events = EPOLLOUT;
            event.data.u64 = id;
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, attempt.fd, &event) != 0) {
                ::close(attempt.fd);
                continue;
            }
            probe.fd = attempt.fd;
            return;
        }
        settleLater(id, false);
    }

    // Handshakes that ended: established is open; refused, reset or unreachable tries the next
    // candidate.
    void collect()
    {
        ++m_busy;
        epoll_event events[eventsPerWakeUp];
        const int count = ::epoll_wait(m_epoll, events, eventsPerWakeUp, 0);
        for (int i = 0; i < count; ++i) {
            const quint64 id = events[i].data.u64;
            const auto it = m_probes.find(id);
            if (it == m_probes.end() || it->second.fd < 0)
                continue; // ended by an earlier answer's completion
            Probe &probe = it->second;
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(probe.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0 && (events[i].events & EPOLLOUT)) {
                finish(id, true);
                continue;
            }
            if (error == 0 && !(events[i].events & (EPOLLERR | EPOLLHUP)))
                continue; // not decided yet
            ::close(probe.fd);
            probe.fd = -1;
            tryNext(id);
        }
        --m_busy;
        retireWhenIdle();
    }

    void expire()
    {
        ++m_busy;
        const Clock::time_point now = Clock::now();
        QList<quint64> due;
        while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
            due.append(m_deadlines.begin()->second);
            m_deadlines.erase(m_deadlines.begin());
        }
        m_armedFor.reset();
        for (quint64 id : std::as_const(due))
            finish(id, false);
        armTimer();
        --m_busy;
        retireWhenIdle();
    }

    void armTimer()
    {
        if (m_deadlines.empty()) {
            m_timer->stop();
            m_armedFor.reset();
            return;
        }
        const Clock::time_point first = m_deadlines.begin()->first;
        if (m_armedFor && *m_armedFor <= first && m_timer->isActive())
            return;
        // Rounded up: the timer never fires before the earliest limit has run out.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now());
        m_timer->start(std::max(wait, std::chrono::milliseconds(0)));
        m_armedFor = first;
    }

    // An outcome known before the probe could have waited for anything: reported from the event
    // loop, never inside the call that started the probe.
    void settleLater(quint64 id, bool open)
    {
        m_settled.append({id, open});
        if (m_flushPosted)
            return;
        m_flushPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++m_busy;
                m_flushPosted = false;
                const QList<std::pair<quint64, bool>> settled = std::exchange(m_settled, {});
                for (const auto &[id, open] : settled)
                    finish(id, open);
                --m_busy;
                retireWhenIdle();
            },
            Qt::QueuedConnection);
    }

    // Ends one probe: its socket closed, its limit dropped, then its completion, which may start
    // or cancel other probes.
    void finish(quint64 id, bool open)
    {
        const auto it = m_probes.find(id);
        if (it == m_probes.end())
            return;
        Probe probe = std::move(it->second);
        m_probes.erase(it);
        release(probe);
        if (probe.timed)
            m_deadlines.erase({probe.deadline, id});
        if (probe.context)
            unwatchContext(probe.context);
        if (probe.completion && (!probe.context || probe.contextGuard))
            probe.completion(open);
    }

    static void release(Probe &probe)
    {
        if (probe.fd >= 0)
            ::close(probe.fd); // also leaves the epoll set
        probe.fd = -1;
        if (probe.lookupId >= 0)
            QHostInfo::abortHostLookup(probe.lookupId);
        probe.lookupId = -1;
    }

    // One watch per context, however many of its probes are in flight: when it goes, they end
    // without their completions.
    void watchContext(QObject *context)
    {
        ContextWatch &watch = m_contexts[context];
        if (watch.probes++ > 0)
            return;
        watch.connection = connect(context, &QObject::destroyed, this, [this, context] {
            ++m_busy;
            QList<quint64> owned;
            for (auto &[id, probe] : m_probes) {
                if (probe.context == context) {
                    probe.completion = nullptr;
                    owned.append(id);
                }
            }
            for (quint64 id : std::as_const(owned))
                finish(id, false);
            --m_busy;
            retireWhenIdle();
        });
    }

    void unwatchContext(QObject *context)
    {
        const auto it = m_contexts.find(context);
        if (it == m_contexts.end() || --it->probes > 0)
            return;
        disconnect(it->connection);
        m_contexts.erase(it);
    }

    // Once nothing is in flight the poller goes; the next probe makes a new one.
    void retireWhenIdle()
    {
        if (m_busy > 0 || m_retired || !m_probes.empty() || !m_settled.isEmpty())
            return;
        m_retired = true;
        if (current == this)
            current = nullptr;
        deleteLater();
    }

    struct ContextWatch {
        int probes = 0;
        QMetaObject::Connection connection;
    };

    static thread_local ProbePoller *current;

    const int m_epoll;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *const m_timer;
    std::optional<Clock::time_point> m_armedFor;
    std::unordered_map<quint64, Probe> m_probes;
    std::set<std::pair<Clock::time_point, quint64>> m_deadlines;
    QHash<QObject *, ContextWatch> m_contexts;
    QList<std::pair<quint64, bool>> m_settled;
    quint64 m_nextId = 1;
    int m_busy = 0; // depth of the poller's own handlers; it never retires inside one
    bool m_flushPosted = false;
    bool m_retired = false;
};

thread_local ProbePoller *ProbePoller::current = nullptr;

} // namespace

void PXPortScanner::Handle::cancel() const
{
    if (QObject *poller = m_poller.data())
        static_cast<ProbePoller *>(poller)->cancel(m_probe);
}

bool PXPortScanner::Handle::isRunning() const
{
    const QObject *poller = m_poller.data();
    return poller && static_cast<const ProbePoller *>(poller)->isRunning(m_probe);
}

PXPortScanner::Handle PXPortScanner::probePort(const QString &host, quint16 port, std::chrono::milliseconds timeout,
                                               QObject *context, Completion completion)
{
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    ProbePoller *poller = ProbePoller::forThisThread();
    const quint64 probe = poller->start(host, port, timeout, context, std::move(completion));
    return Handle(poller, probe);
}
