/*
 * Browses DNS-SD over a pluggable backend, and supplies helpers that read TXT records and name
 * error codes. A Browser owns a thread on which its Core lives. start and stop are posted to that
 * Core, and the backend's answers call back into the Core as its Listener. A browse answer adds or
 * removes an entry; an added instance is resolved, and its resolved host then gets an address
 * lookup, with each operation's ID kept in the entry so later answers find it. A change
 * republishes the whole list into the owner's mutex-guarded copy and emits servicesChanged, unless
 * the owner has been marked finished.
 */
#include "Pexora/probes/PXDiscovery.h"

#include "Pexora/probes/PXProbesLog.h"

#include <QThread>

#include <net/if.h>

namespace PXDiscovery {

namespace {

// The domain that the meta-query's answers carry; adding() does not resolve entries in it.
const QLatin1String metaDomain(".");

// Gives the interface's name for log lines, or the index as text when if_indextoname fails, e.g.
// "7" for an index with no interface.
QString interfaceName(quint32 index)
{
    char name[IF_NAMESIZE] = {};
    return if_indextoname(index, name) ? QString::fromLocal8Bit(name) : QString::number(index);
}

} // namespace

// Compares ignoring case and one trailing dot, so "_services._dns-sd._udp." and
// "_SERVICES._dns-sd._udp" both count as the meta-query.
bool isServiceTypeQuery(const QString &type)
{
    QString bare = type;
    if (bare.endsWith(QLatin1Char('.')))
        bare.chop(1);
    return bare.compare(QLatin1String("_services._dns-sd._udp"), Qt::CaseInsensitive) == 0;
}

// Walks length-prefixed strings, where the byte at `at` gives the size of the text after it. For
// the bytes {3,'a','=','1',1,'B'} the map gets "a"→"1" and then "b"→"". A zero size, or a size
// that would reach past `length`, stops the walk and keeps what was read so far.
QMap<QString, QString> parseTXTRecord(const uchar *bytes, qsizetype length)
{
    QMap<QString, QString> map;
    if (!bytes || length <= 0)
        return map;
    qsizetype at = 0;
    while (at < length) {
        const qsizetype size = bytes[at];
        if (size == 0 || at + 1 + size > length)
            break;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes + at + 1), size);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // A string without "=" is a key with an empty value. insert() replaces an earlier value,
        // so the last of several equal keys wins.
        if (equals < 0)
            map.insert(text.toLower(), QString());
        else
            map.insert(text.left(equals).toLower(), text.mid(equals + 1));
        at += 1 + size;
    }
    return map;
}

// Known codes map to fixed text; any other code falls through to the range check below.
QString errorDescription(qint32 code)
{
    switch (code) {
    case 0: return QStringLiteral("No Error");
    case -65537: return QStringLiteral("Unknown (0xFFFE FFFF)");
    case -65538: return QStringLiteral("No Such Name");
    case -65539: return QStringLiteral("No Memory");
    case -65540: return QStringLiteral("Bad Parameter");
    case -65541: return QStringLiteral("Bad Reference");
    case -65542: return QStringLiteral("Bad State");
    case -65543: return QStringLiteral("Bad Flags");
    case -65544: return QStringLiteral("Unsupported");
    case -65545: return QStringLiteral("Not Initialized");
    case -65547: return QStringLiteral("Already Registered");
    case -65548: return QStringLiteral("Name Conflict");
    case -65549: return QStringLiteral("Invalid");
    case -65550: return QStringLiteral("Firewall");
    case -65551: return QStringLiteral("Incompatible (client library incompatible with daemon)");
    case -65552: return QStringLiteral("Bad Interface Index");
    case -65553: return QStringLiteral("Refused");
    case -65554: return QStringLiteral("No Such Record");
    case -65555: return QStringLiteral("No Authentication");
    case -65556: return QStringLiteral("No Such Key");
    case -65557: return QStringLiteral("NAT Traversal");
    case -65558: return QStringLiteral("Double NAT");
    case -65559: return QStringLiteral("Bad Time (Codes up to here existed in Tiger)");
    case -65560: return QStringLiteral("Bad Signature");
    case -65561: return QStringLiteral("Bad Key");
    case -65562: return QStringLiteral("Transient");
    case -65563: return QStringLiteral("Service Not Running (Background daemon not running)");
    case -65564: return QStringLiteral("NAT Port Mapping Unsupported (NAT doesn't support PCP, NAT-PMP or UPnP)");
    case -65565:
        return QStringLiteral(
            "NAT Port Mapping Disabled (NAT supports PCP, NAT-PMP or UPnP, but it's disabled by the administrator)");
    case -65566: return QStringLiteral("No Router (No router currently configured (probably no network connectivity))");
    case -65567: return QStringLiteral("Polling Mode");
    case -65568: return QStringLiteral("Timeout");
    case -65569: return QStringLiteral("Defunct Connection (Connection to daemon returned a SO_ISDEFUNCT error result)");
    case -65570: return QStringLiteral("Policy Denied");
    case -65571: return QStringLiteral("Not Permitted");
    case -65572: return QStringLiteral("Stale Data");
    default:
        break;
    }
    // -65546 and the block from -65792 to -65573 get one generic text. Any other code, e.g.
    // -70000, yields "Unknown error code: -70000".
    if (code == -65546 || (code >= -65792 && code <= -65573))
        return QStringLiteral("mDNS Error (code in range FFFE FF00 to FFFE FFFF)");
    return QStringLiteral("Unknown error code: ") + QString::number(code);
}

// The browser's state, on its own thread. DNS-SD answers arrive here too, so every change of the
// list and every emission happens on this one thread, in the order the answers came.
class Browser::Core final : public QObject, public Backend::Listener
{
public:
    // m_isTypeQuery is fixed here from the owner's const type, so the cap in adding() applies for
    // the core's whole life or not at all.
    Core(Browser *owner, BackendFactory factory)
        : m_owner(owner)
        , m_factory(std::move(factory))
        , m_isTypeQuery(isServiceTypeQuery(owner->m_type))
    {
    }

    // Runs on the core's thread as it is deleted. It releases every entry's operations and stops
    // the browse while m_backend still exists; the backend itself goes with the members after this
    // body.
    ~Core() override
    {
        removeAllServices();
        if (m_backend && m_browsing)
            m_backend->stopBrowse();
        m_owner->m_browsing = false;
    }

    // The list is cleared even when already browsing; a second start then returns without
    // restarting. The backend is made lazily on the first start. Once marked unavailable it is not
    // retried: every later start reports again, but failedToRun fires once, guarded by
    // m_couldNotRun.
    void start()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        removeAllServices();
        if (m_browsing)
            return;
        if (!m_backend)
            m_backend = m_factory(*this);
        if (!m_backend || m_unavailable) {
            reportUnavailable(QStringLiteral("no DNS-SD backend"));
            return;
        }
        // A refused browse leaves the core not browsing, so a later start tries again.
        if (!m_backend->startBrowse(m_owner->m_type, m_owner->m_domain)) {
            log(QStringLiteral("Browse did not start"));
            return;
        }
        m_browsing = true;
        m_owner->m_browsing = true;
        log(QStringLiteral("Browsing"));
    }

    // The exchange on m_finishedEmitted sends finished() at most once over repeated stops.
    void stop()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        removeAllServices();
        if (m_browsing) {
            m_backend->stopBrowse();
            m_browsing = false;
            m_owner->m_browsing = false;
        }
        if (!std::exchange(m_finishedEmitted, true))
            Q_EMIT m_owner->finished();
    }

    // Backend::Listener

    void browseAnswer(quint32 flags, quint32 interfaceIndex, qint32, const QString &name, const QString &type,
                      const QString &domain) override
    {
        // A null text is a missing field, so the whole answer is dropped. An answer without the
        // add flag withdraws the instance.
        if (name.isNull() || type.isNull() || domain.isNull())
            return;
        if (flags & add)
            adding(name, type, domain, interfaceIndex);
        else
            removing(name, type, domain, interfaceIndex);
    }

    // Finds the entry by its resolve ID. An answer whose entry was removed, or whose resolve was
    // released, finds none and is dropped. The resolve is not released here, so a later answer can
    // re-resolve the entry and restart its lookup.
    void resolveAnswer(Backend::OperationID operation, quint32, quint32 interfaceIndex, qint32 error,
                       const QString &fullName, const QString &host, quint16 port, const QByteArray &txt) override
    {
        if (error != 0 || fullName.isNull() || host.isNull())
            return;
        Entry *entry = findBy(&Entry::resolve, operation);
        if (!entry)
            return;
        entry->info->setResolved(host, port, parseTXTRecord(txt));
        log(QStringLiteral("Resolved service. name = ") + entry->info->name() + QStringLiteral(", host = ") + host
            + QStringLiteral(", port = ") + QString::number(port));

        // A lookup of an earlier answer still running is no longer needed: the new one replaces it.
        if (entry->lookup != 0)
            m_backend->release(std::exchange(entry->lookup, 0));
        // If the lookup does not start, entry->lookup stays 0 and no servicesChanged goes out for
        // this resolve.
        const Backend::OperationID lookup = m_backend->startAddressLookup(interfaceIndex, host);
        if (lookup == 0)
            return;
        entry->lookup = lookup;
        yield();
    }

    void addressAnswer(Backend::OperationID operation, quint32 flags, quint32, qint32 error, const QString &hostName,
                       const QString &address) override
    {
        if (error != 0 || hostName.isNull() || address.isEmpty())
            return;
        // An answer that withdraws an address says it is gone: the service no longer has it.
        const bool adding = flags & add;
        bool changed = false;
        // addAddress and removeAddress report whether the set changed, so a repeated address
        // causes no emission.
        for (Entry &entry : m_entries) {
            if (entry.lookup != operation)
                continue;
            if (adding ? entry.info->addAddress(address) : entry.info->removeAddress(address)) {
                log((adding ? QStringLiteral("Found address. name = ") : QStringLiteral("Address withdrawn. name = "))
                    + entry.info->name() + QStringLiteral(", address = ") + address);
                changed = true;
            }
        }
        if (changed)
            yield();
        // A batch whose last answer has moreComing clear ends the lookup. The lookup is released
        // and the entry's ID reset, so withdrawals arriving later go unseen.
        if (!(flags & moreComing))
            addressLookupEnded(operation);
    }

    // An ID that no entry holds, such as one already released, is ignored.
    void addressLookupEnded(Backend::OperationID operation) override
    {
        if (Entry *entry = findBy(&Entry::lookup, operation)) {
            entry->lookup = 0;
            m_backend->release(operation);
        }
    }

    void backendUnavailable(const QString &reason) override { reportUnavailable(reason); }

private:
    // One listed instance, with the IDs of its running resolve and address lookup; 0 means none.
    struct Entry {
        ServiceInfoPtr info;
        Backend::OperationID resolve = 0;
        Backend::OperationID lookup = 0;
    };

    // Searches either ID field through a member pointer. Operation 0 never matches, because
    // entries without an operation hold 0.
    Entry *findBy(Backend::OperationID Entry::*field, Backend::OperationID operation)
    {
        if (operation == 0)
            return nullptr;
        for (Entry &entry : m_entries) {
            if (entry.*field == operation)
                return &entry;
        }
        return nullptr;
    }

    // The key is name, type, domain and interface together, so the same instance seen on two
    // interfaces makes two entries.
    qsizetype indexOf(const QString &name, const QString &type, const QString &domain, quint32 interfaceIndex) const
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const ServiceInfo &info = *m_entries.at(i).info;
            if (info.name() == name && info.type() == type && info.domain() == domain
                && info.interfaceIndex() == interfaceIndex)
                return i;
        }
        return -1;
    }

    void adding(const QString &name, const QString &type, const QString &domain, quint32 interfaceIndex)
    {
        // A repeated add answer is ignored.
        if (indexOf(name, type, domain, interfaceIndex) >= 0)
            return;
        // The cap holds only for the meta-query. With 64 types listed, a 65th distinct type is
        // logged and dropped.
        if (m_isTypeQuery && m_entries.size() >= maxServiceTypes) {
            log(QStringLiteral("Too many service types; dropped ") + name + QLatin1Char('.') + type);
            return;
        }
        log(QStringLiteral("Adding service. name = ") + name + QStringLiteral(", interface = ")
            + interfaceName(interfaceIndex));
        Entry entry{std::make_shared<ServiceInfo>(name, type, domain, interfaceIndex)};
        m_entries.append(entry);
        // The entry is published before its resolve starts, so listeners first see it unresolved.
        yield();
        // The meta-query's answers are service types, not instances: there is nothing to resolve.
        if (domain == metaDomain)
            return;
        const Backend::OperationID resolve = m_backend->startResolve(interfaceIndex, name, type, domain);
        if (resolve == 0) {
            log(QStringLiteral("Resolve did not start. name = ") + name);
            return;
        }
        // The yield above may not have changed the list, but a backend may answer synchronously.
        const qsizetype at = indexOf(name, type, domain, interfaceIndex);
        // If the entry is gone by now, its resolve is released so the operation does not outlive
        // it.
        if (at >= 0)
            m_entries[at].resolve = resolve;
        else
            m_backend->release(resolve);
    }

    // Releases the entry's resolve and lookup before dropping it, so neither operation outlives
    // the entry. Then the shorter list is published.
    void removing(const QString &name, const QString &type, const QString &domain, quint32 interfaceIndex)
    {
        const qsizetype at = indexOf(name, type, domain, interfaceIndex);
        if (at < 0)
            return;
        log(QStringLiteral("Removing service. name = ") + name);
        releaseOperations(m_entries[at]);
        m_entries.removeAt(at);
        yield();
    }

    void releaseOperations(Entry &entry)
    {
        if (entry.resolve != 0)
            m_backend->release(std::exchange(entry.resolve, 0));
        if (entry.lookup != 0)
            m_backend->release(std::exchange(entry.lookup, 0));
    }

    // Forgets every service without a yield.
    void removeAllServices()
    {
        // The owner's copy is also cleared under its lock, so services() reads empty even though
        // no signal goes out.
        for (Entry &entry : m_entries)
            releaseOperations(entry);
        m_entries.clear();
        QMutexLocker lock(&m_owner->m_servicesLock);
        m_owner->m_services.clear();
    }

    void yield()
    {
        // A finished stream stays finished, and the list of a stopped browser stays empty.
        if (m_owner->m_finished)
            return;
        // Copies the entries' shared info pointers, stores the list in the owner under the lock,
        // and emits the same list after the lock is dropped.
        ServiceList list;
        list.reserve(m_entries.size());
        for (const Entry &entry : m_entries)
            list.append(entry.info);
        {
            QMutexLocker lock(&m_owner->m_servicesLock);
            m_owner->m_services = list;
        }
        Q_EMIT m_owner->servicesChanged(list);
    }

    // Marks the core unavailable for good and not browsing. failedToRun goes out at most once, and
    // not after stop or destruction has set m_finished.
    void reportUnavailable(const QString &reason)
    {
        log(QStringLiteral("No DNS-SD responder (is the Avahi daemon, package avahi-daemon, running?): ") + reason);
        m_unavailable = true;
        m_browsing = false;
        m_owner->m_browsing = false;
        if (!m_owner->m_couldNotRun.exchange(true) && !m_owner->m_finished)
            Q_EMIT m_owner->failedToRun();
    }

    // Prefixes each line with "[domain type]", e.g. "[local. _ipp._tcp] Browsing".
    void log(const QString &line) const
    {
        qCDebug(lcProbes).noquote() << QLatin1Char('[') + m_owner->m_domain + QLatin1Char(' ') + m_owner->m_type
                + QStringLiteral("] ") + line;
    }

    Browser *const m_owner;
    const BackendFactory m_factory;
    const bool m_isTypeQuery;
    // Made by m_factory on the first start; it stays null if the factory returns none.
    std::unique_ptr<Backend> m_backend;
    QList<Entry> m_entries;
    // Mirrored into the owner's atomic for isBrowsing().
    bool m_browsing = false;
    bool m_unavailable = false;
    bool m_finishedEmitted = false;
};

// Uses the Avahi backend.
Browser::Browser(const QString &domain, const QString &type, QObject *parent)
    : Browser(domain, type, &makeAvahiBackend, parent)
{
}

// Creates the core, moves it to a new thread, and arranges its deletion on that thread when the
// thread finishes; then starts the thread. Nothing is browsed until start().
Browser::Browser(const QString &domain, const QString &type, BackendFactory backend, QObject *parent)
    : QObject(parent)
    , m_domain(domain)
    , m_type(type)
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("PXDiscovery.Browser.queue"));
    m_core = new Core(this, std::move(backend));
    m_core->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_core, &QObject::deleteLater);
    m_thread->start();
}

Browser::~Browser()
{
    // Set first, so nothing the core does while shutting down emits servicesChanged or
    // failedToRun.
    m_finished = true;
    // The core ends its operations as it is deleted on its thread, which finishes here.
    m_thread->quit();
    // Blocks until the core and its backend are gone, before members such as m_services are
    // destroyed.
    m_thread->wait();
}

// Queued to the core's thread, so it returns at once and runs after any call queued earlier.
void Browser::start()
{
    QMetaObject::invokeMethod(m_core, [core = m_core] { core->start(); }, Qt::QueuedConnection);
}

void Browser::stop()
{
    // Nothing is emitted from here on; the list is emptied at once so readers see the stop.
    m_finished = true;
    {
        QMutexLocker lock(&m_servicesLock);
        m_services.clear();
    }
    // The core still releases its operations, stops the browse and emits finished() on its own
    // thread.
    QMetaObject::invokeMethod(m_core, [core = m_core] { core->stop(); }, Qt::QueuedConnection);
}

ServiceList Browser::services() const
{
    QMutexLocker lock(&m_servicesLock);
    return m_services;
}

// Filters a copy from services(), so the lock is not held during the comparison. Matching is on
// exact text; e.g. a link-local address matches only with the same zone suffix.
ServiceList Browser::servicesForAddress(const QString &address) const
{
    ServiceList matching;
    for (const ServiceInfoPtr &service : services()) {
        if (service->addrs().contains(address))
            matching.append(service);
    }
    return matching;
}

} // namespace PXDiscovery
