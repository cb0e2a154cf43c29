#include "Pexora/probes/PXArpScanner.h"

#include "Pexora/probes/PXNeighbourMonitor.h"
#include "Pexora/probes/PXProbesLog.h"
#include "Pexora/probes/PXVendorRegistry.h"

#include <QHostAddress>
#include <QMap>
#include <QNetworkInterface>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <bit>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr quint32 limitedBroadcast = 0xFFFFFFFFu;

bool isMulticast(quint32 address)
{
    return (address >> 28) == 0xE; // 224.0.0.0/4
}

// Strictly four decimal parts: the table reader writes nothing else.
std::optional<quint32> parseDottedQuad(const QString &text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

// One table entry as a listed service, under the filters of every list; none for a non-host.
std::optional<std::pair<quint32, PXArpService>> serviceFromEntry(const PXNeighbourTable::Entry &entry,
                                                                 const QList<PXLocalNetwork::IPv4Interface> &subnets)
{
    const std::optional<quint32> address = parseDottedQuad(entry.address);
    if (!address || !PXArpScanner::isHostAddress(*address, subnets))
        return std::nullopt;
    PXArpService service;
    service.addr = PXLocalNetwork::dottedQuad(*address);
    if (!entry.hardware.isEmpty()) {
        service.macAddress = entry.hardware.toUpper();
        const QString vendor = vendorForMAC(*service.macAddress);
        if (!vendor.isNull())
            service.vendor = vendor;
    }
    return std::pair{*address, service};
}

// Neighbour news that arrives close together goes out as one list: a sweep's replies come in
// bursts, and each list costs its consumer a pass over every host.
constexpr int eventBatchMs = 10;

} // namespace

// The sweep's state machine. It lives on the scanner's thread; everything it touches it touches
// there. Chunks of pokes are timed by single-shot timers rather than sleeps, so a stop is handled
// between any two steps. Between the table reads, the kernel's neighbour notifications add each
// host to the list as soon as its entry resolves.
class PXArpScanner::Sweep : public QObject
{
public:
    explicit Sweep(PXArpScanner *owner)
        : m_owner(owner)
        , m_monitor(new PXNeighbourMonitor(this))
        , m_eventBatch(new QTimer(this))
    {
        m_eventBatch->setSingleShot(true);
        m_eventBatch->setInterval(eventBatchMs);
        connect(m_eventBatch, &QTimer::timeout, this, [this] {
            if (m_owner->m_stopped)
                return;
            qCDebug(lcProbes) << "ARP list of" << m_listed.size() << "after neighbour news";
            m_owner->publish(m_listed.values());
        });
        connect(m_monitor, &PXNeighbourMonitor::changed, this, &Sweep::neighboursChanged);
        // Lost notifications leave only the table itself to tell.
        connect(m_monitor, &PXNeighbourMonitor::overrun, this, [this] {
            if (m_running)
                readNeighbourTable();
        });
    }

    ~Sweep() override { closeChunk(); }

    void begin(Completion completion)
    {
        Q_ASSERT(QThread::currentThread() == thread());
        if (m_running) {
            qCDebug(lcProbes) << "ARP sweep already running; start refused";
            return;
        }
        m_running = true;
        m_owner->m_scanning = true;
        m_completion = std::move(completion);
        m_owner->publish({});
        m_owner->m_stopped = false;

        // Listening before the first read, so no change between the two is missed.
        m_listed.clear();
        m_monitor->open();
        readNeighbourTable();
        m_targets = PXLocalNetwork::scanTargets(m_owner->m_config.perInterface, m_owner->m_config.total);
        m_next = 0;
        qCDebug(lcProbes) << "ARP sweep over" << m_targets.size() << "targets";
        nextChunk();
    }

    void halt()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        m_owner->m_scanning = false;
        // The pokes in flight are cancelled; the remaining chunks, the pause and the last read
        // are skipped.
        if (m_running)
            end();
    }

    // One read of the table into the list; true when it did nothing because the sweep stopped.
    bool readNeighbourTable()
    {
        if (m_owner->m_stopped)
            return true;
        TableSource source;
        {
            QMutexLocker lock(&m_owner->m_resultLock);
            source = m_owner->m_tableSource;
        }
        const std::optional<QList<PXNeighbourTable::Entry>> entries = source ? source() : PXNeighbourTable::read();
        m_subnets = attachedSubnets();
        // A read shows the table as it is now and replaces whatever the notifications added.
        m_listed = servicesByAddress(entries.value_or(QList<PXNeighbourTable::Entry>{}), m_subnets);
        m_eventBatch->stop();
        m_owner->publish(m_listed.values());
        return false;
    }

private:
    void neighboursChanged(const QList<PXNeighbourTable::Entry> &resolved, const QStringList &gone)
    {
        if (!m_running || m_owner->m_stopped)
            return;
        bool changed = false;
        for (const QString &text : gone) {
            if (const std::optional<quint32> address = parseDottedQuad(text))
                changed |= m_listed.remove(*address) > 0;
        }
        for (const PXNeighbourTable::Entry &entry : resolved) {
            const auto listed = serviceFromEntry(entry, m_subnets);
            if (!listed)
                continue;
            const auto it = m_listed.constFind(listed->first);
            if (it != m_listed.cend() && *it == listed->second)
                continue;
            m_listed.insert(listed->first, listed->second);
            changed = true;
        }
        if (changed && !m_eventBatch->isActive())
            m_eventBatch->start();
    }

    void nextChunk()
    {
        if (m_owner->m_stopped) {
            end();
            return;
        }
        if (m_next >= m_targets.size()) {
            closingPause();
            return;
        }
        const qsizetype count = std::min<qsizetype>(m_owner->m_config.chunkSize, m_targets.size() - m_next);
        m_chunk = new QObject(this);
        // Closing the chunk closes its sockets and drops its timer: it cancels all. The pokes run
        // side by side for pokeMs, timed from the chunk's start: on a busy link the sends alone
        // can take a good part of that, and must not stretch the pace.
        auto *timer = new QTimer(m_chunk);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] {
            closeChunk();
            readNeighbourTable();
            nextChunk();
        });
        timer->start(m_owner->m_config.pokeMs);
        for (qsizetype i = 0; i < count; ++i)
            poke(m_targets.at(m_next + i));
        m_next += count;
    }

    // Makes the kernel resolve one host: a datagram to it needs its hardware address first.
    void poke(const QString &host)
    {
        if (m_owner->m_stopped)
            return;
        const std::optional<quint32> address = parseDottedQuad(host);
        if (!address)
            return;
        // A bare socket, straight to the host: no proxy could prime the table or keep the poke
        // local, and a socket object per poke would cost more than the whole chunk's sends.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_owner->m_config.pokePort);
        to.sin_addr.s_addr = htonl(*address);
        const char zero = 0;
        // Failed or refused sends are of no interest: the table shows what answered.
        (void)::sendto(fd, &zero, 1, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        m_pokes.push_back(fd);
    }

    void closeChunk()
    {
        for (int fd : m_pokes)
            ::close(fd);
        m_pokes.clear();
        delete m_chunk;
        m_chunk = nullptr;
    }

    void closingPause()
    {
        m_pause = new QTimer(this);
        m_pause->setSingleShot(true);
        connect(m_pause, &QTimer::timeout, this, [this] {
            readNeighbourTable();
            end();
        });
        m_pause->start(m_owner->m_config.closingPauseMs);
    }

    void end()
    {
        m_monitor->close();
        m_eventBatch->stop();
        closeChunk();
        delete m_pause;
        m_pause = nullptr;
        m_targets.clear();
        m_running = false;
        m_owner->m_scanning = false;
        Completion completion = std::exchange(m_completion, nullptr);
        if (m_owner->m_released)
            return;
        if (completion)
            completion();
        Q_EMIT m_owner->finished();
    }

    PXArpScanner *const m_owner;
    bool m_running = false;
    Completion m_completion;
    QStringList m_targets;
    qsizetype m_next = 0;
    QObject *m_chunk = nullptr; // the chunk's timer
    std::vector<int> m_pokes;   // the sockets of the pokes in flight
    QTimer *m_pause = nullptr;
    PXNeighbourMonitor *const m_monitor;
    QTimer *const m_eventBatch;
    QList<PXLocalNetwork::IPv4Interface> m_subnets; // as of the last read
    QMap<quint32, Service> m_listed;                // the list as it stands, by address
};

PXArpScanner::PXArpScanner(QObject *parent)
    : PXArpScanner(Config{}, parent)
{
}

PXArpScanner::PXArpScanner(const Config &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("PXArpScanner.resultQueue"));
    m_sweep = new Sweep(this);
    m_sweep->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_sweep, &QObject::deleteLater);
    m_thread->start();
}

PXArpScanner::~PXArpScanner()
{
    // Set first: a sweep that sees the stop before its thread quits must still not complete.
    m_released = true;
    m_stopped = true;
    // Whatever the sweep was doing ends with its thread: no completion follows. The sweep and its
    // sockets are deleted on that thread as it finishes.
    m_thread->quit();
    m_thread->wait();
}

void PXArpScanner::start(Completion completion)
{
    QMetaObject::invokeMethod(
        m_sweep, [sweep = m_sweep, completion = std::move(completion)]() mutable { sweep->begin(std::move(completion)); },
        Qt::QueuedConnection);
}

void PXArpScanner::stop()
{
    m_stopped = true;
    QMetaObject::invokeMethod(m_sweep, [sweep = m_sweep] { sweep->halt(); }, Qt::QueuedConnection);
}

QList<PXArpScanner::Service> PXArpScanner::resultGood() const
{
    QMutexLocker lock(&m_resultLock);
    return m_resultGood;
}

void PXArpScanner::setTableSource(TableSource source)
{
    QMutexLocker lock(&m_resultLock);
    m_tableSource = std::move(source);
}

void PXArpScanner::publish(const QList<Service> &services)
{
    {
        QMutexLocker lock(&m_resultLock);
        m_resultGood = services;
    }
    Q_EMIT servicesChanged(services);
}

bool PXArpScanner::isHostAddress(quint32 address, const QList<PXLocalNetwork::IPv4Interface> &subnets)
{
    if (address == 0 || address == limitedBroadcast || isMulticast(address))
        return false;
    for (const PXLocalNetwork::IPv4Interface &subnet : subnets) {
        // A /31 or /32 has neither a network nor a broadcast address.
        if (std::popcount(subnet.netmask) > 30)
            continue;
        const quint32 network = subnet.address & subnet.netmask;
        const quint32 broadcast = subnet.address | ~subnet.netmask;
        if (address == network || address == broadcast)
            return false;
    }
    return true;
}

QList<PXArpScanner::Service> PXArpScanner::servicesFromTable(const QList<PXNeighbourTable::Entry> &entries,
                                                             const QList<PXLocalNetwork::IPv4Interface> &subnets)
{
    return servicesByAddress(entries, subnets).values();
}

QMap<quint32, PXArpScanner::Service> PXArpScanner::servicesByAddress(const QList<PXNeighbourTable::Entry> &entries,
                                                                     const QList<PXLocalNetwork::IPv4Interface> &subnets)
{
    // Keyed by the numeric address: the later entry for an address replaces the earlier one, and
    // the order is that of the numbers (10.0.0.2 before 10.0.0.10).
    QMap<quint32, Service> byAddress;
    for (const PXNeighbourTable::Entry &entry : entries) {
        if (auto listed = serviceFromEntry(entry, subnets))
            byAddress.insert(listed->first, std::move(listed->second));
    }
    return byAddress;
}

QList<PXLocalNetwork::IPv4Interface> PXArpScanner::attachedSubnets()
{
    QList<PXLocalNetwork::IPv4Interface> subnets;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.netmask().isNull())
                continue;
            subnets.append({interface.name(), entry.ip().toIPv4Address(), entry.netmask().toIPv4Address()});
        }
    }
    return subnets;
}
