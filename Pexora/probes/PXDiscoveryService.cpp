/*
 * Registers one service of the computer's own with the Avahi daemon, on a thread of its own. The
 * Service posts registerService() to its Core. The Core builds the TXT record, opens an Avahi
 * client on its own poll, and adds and commits an entry group once the client reports that it
 * runs. The Core reports back only through the shared Link, whose lock and owner pointer let the
 * Service's destructor cut it off. On destruction the thread is told to quit and handed to a
 * retired list rather than waited on; the Core is deleted on that thread, freeing the group and
 * the client.
 */
#include "Pexora/probes/PXDiscoveryService.h"

#include "Pexora/probes/PXAvahiPoll.h"
#include "Pexora/probes/PXProbesLog.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace PXDiscovery {

namespace {

// Strips one trailing dot: "_ipp._tcp." becomes "_ipp._tcp", while "." alone is kept.
QByteArray bare(const QString &name)
{
    QByteArray utf8 = name.toUtf8();
    if (utf8.endsWith('.') && utf8.size() > 1)
        utf8.chop(1);
    return utf8;
}

// Threads of registrations whose owners are gone. Each ends once its core has withdrawn the
// service; the ones that have ended are reclaimed whenever another is added, and the rest are
// joined when the application ends.
std::mutex retiredLock;
// Guarded by retiredLock, as is retiredJoinInstalled.
std::vector<std::unique_ptr<QThread>> retiredThreads;
// Whether joinRetiredThreads is registered as a post routine. It is reset when that routine runs,
// so a later retire registers it again.
bool retiredJoinInstalled = false;

// Takes the whole list under the lock and waits on each thread after releasing it, so the lock is
// not held while waiting.
void joinRetiredThreads()
{
    std::vector<std::unique_ptr<QThread>> threads;
    {
        std::lock_guard lock(retiredLock);
        threads.swap(retiredThreads);
        retiredJoinInstalled = false;
    }
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
}

// Moves finished threads out of the list and adds the new one, all under the lock. The join at
// application exit is registered only if an application object exists. The finished threads are
// destroyed outside the lock when `ended` goes out of scope.
void retire(std::unique_ptr<QThread> thread)
{
    std::vector<std::unique_ptr<QThread>> ended;
    {
        std::lock_guard lock(retiredLock);
        for (auto it = retiredThreads.begin(); it != retiredThreads.end();) {
            if ((*it)->isFinished()) {
                ended.push_back(std::move(*it));
                it = retiredThreads.erase(it);
            } else {
                ++it;
            }
        }
        retiredThreads.push_back(std::move(thread));
        if (!retiredJoinInstalled && QCoreApplication::instance()) {
            retiredJoinInstalled = true;
            qAddPostRoutine(joinRetiredThreads);
        }
    }
    for (const std::unique_ptr<QThread> &done : ended)
        done->wait(); // already finished: returns at once
}

} // namespace

// What a registration and its core share. The core reaches its owner only under the lock, and
// the owner's destructor clears it, so no signal goes out from a registration that is gone.
struct Service::Link {
    std::mutex lock;
    // Set in the Service's constructor and cleared in its destructor; tell() reads it under the
    // lock.
    Service *owner = nullptr;
    std::atomic<bool> registered{false};
    std::atomic<bool> responderMissing{false};

    // Calls emit with the owner while holding the lock, so the destructor cannot clear the owner
    // during an emission. Once owner is null, nothing is sent.
    template<typename Emit>
    void tell(Emit emit)
    {
        std::lock_guard guard(lock);
        if (owner)
            emit(owner);
    }
};

// The registration, on its own thread. Avahi accepts services only once the daemon has its host
// name, so the entry is added when the client first reports that it runs.
class Service::Core final : public QObject
{
public:
    // Copies the owner's settings, so the core never has to read the owner, which may be gone.
    Core(const Service &owner, std::shared_ptr<Link> link)
        : m_link(std::move(link))
        , m_domain(owner.m_domain)
        , m_type(owner.m_type)
        , m_name(owner.m_name)
        , m_port(owner.m_port)
        , m_text(owner.m_text)
    {
    }

    // The group is freed before the client it was made from. m_poll, a member, is destroyed after
    // this body, so the poll outlives the client. registered drops to false without a signal.
    ~Core() override
    {
        if (m_group)
            avahi_entry_group_free(m_group);
        if (m_client)
            avahi_client_free(m_client);
        // The owner is gone: no signal, only the state.
        m_link->registered = false;
    }

    // Runs once: m_started makes later calls no-ops, even after a failure. A text over 255 bytes
    // fails here, before any client exists. A client that cannot be made marks the responder
    // missing before failed() goes out.
    void registerService()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        if (m_started)
            return;
        m_started = true;
        m_record = txtRecord(m_text);
        if (!m_record) {
            fail(QStringLiteral("the text does not fit a TXT string"));
            return;
        }
        m_poll = std::make_unique<PXAvahiPoll>();
        int error = 0;
        m_client = avahi_client_new(m_poll->poll(), AvahiClientFlags(0), &Core::clientCallback, this, &error);
        if (!m_client) {
            m_link->responderMissing = true;
            fail(QString::fromUtf8(avahi_strerror(error)));
        }
    }

private:
    // A running state adds the group; add() returns early if one exists, so a repeated running
    // state does not register twice. On failure, registered drops to false, with a signal only if
    // it was true, before failed() goes out.
    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Core *>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->add(client);
            break;
        case AVAHI_CLIENT_FAILURE:
            // The daemon is gone, or the bus to it.
            self->m_link->responderMissing = true;
            self->setRegistered(false);
            self->fail(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
            break;
        default:
            break;
        }
    }

    static void groupCallback(AvahiEntryGroup *, AvahiEntryGroupState state, void *userdata)
    {
        auto *self = static_cast<Core *>(userdata);
        // A name conflict or a failure is noted and reported: the registration is left as it is.
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            qCDebug(lcProbes) << "Registered" << self->m_name << self->m_type;
            self->m_link->tell([](Service *owner) { Q_EMIT owner->established(); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            qCDebug(lcProbes) << "Registration name conflict:" << self->m_name;
            self->m_link->tell([](Service *owner) { Q_EMIT owner->nameConflict(); });
            break;
        case AVAHI_ENTRY_GROUP_FAILURE: {
            const QString reason = QString::fromUtf8(
                avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(self->m_group))));
            qCDebug(lcProbes) << "Registration failed:" << reason;
            self->m_link->tell([&reason](Service *owner) { Q_EMIT owner->failed(reason); });
            break;
        }
        default:
            break;
        }
    }

    // The TXT list is built from m_record without its length byte, e.g. the text "v=1" gives the
    // string "v=1". An empty record gives a null list, and an empty domain is passed as null.
    void add(AvahiClient *client)
    {
        if (m_group)
            return;
        m_group = avahi_entry_group_new(client, &Core::groupCallback, this);
        if (!m_group) {
            fail(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
            return;
        }
        AvahiStringList *txt = nullptr;
        if (!m_record->isEmpty())
            txt = avahi_string_list_add_arbitrary(nullptr, reinterpret_cast<const uint8_t *>(m_record->constData() + 1),
                                                  size_t(m_record->size() - 1));
        const QByteArray domain = bare(m_domain);
        int result = avahi_entry_group_add_service_strlst(
            m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.toUtf8().constData(),
            bare(m_type).constData(), domain.isEmpty() ? nullptr : domain.constData(), nullptr, m_port, txt);
        avahi_string_list_free(txt);
        if (result >= 0)
            result = avahi_entry_group_commit(m_group);
        // A failure in either add or commit frees the group and resets m_group, so a later running
        // state can try again.
        if (result < 0) {
            avahi_entry_group_free(std::exchange(m_group, nullptr));
            fail(QString::fromUtf8(avahi_strerror(result)));
            return;
        }
        setRegistered(true);
    }

    // Emits registeredChanged only when the value actually changes.
    void setRegistered(bool registered)
    {
        if (m_link->registered.exchange(registered) != registered)
            m_link->tell([registered](Service *owner) { Q_EMIT owner->registeredChanged(registered); });
    }

    void fail(const QString &reason)
    {
        qCDebug(lcProbes) << "Registration of" << m_name << "did not start:" << reason;
        m_link->tell([&reason](Service *owner) { Q_EMIT owner->failed(reason); });
    }

    const std::shared_ptr<Link> m_link;
    const QString m_domain;
    const QString m_type;
    const QString m_name;
    const quint16 m_port;
    const std::optional<QString> m_text;
    bool m_started = false;
    std::optional<QByteArray> m_record;
    std::unique_ptr<PXAvahiPoll> m_poll;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
};

Service::Service(const QString &domain, const QString &type, const QString &name, quint16 port,
                 const std::optional<QString> &text, QObject *parent)
    : QObject(parent)
    , m_domain(domain)
    , m_type(type)
    , m_name(name)
    , m_port(port)
    , m_text(text)
    , m_thread(std::make_unique<QThread>())
    , m_link(std::make_shared<Link>())
{
    // Set before the core exists, so tell() can reach this object from the start.
    m_link->owner = this;
    m_thread->setObjectName(QStringLiteral("PXDiscovery.Service.queue"));
    m_core = new Core(*this, m_link);
    m_core->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_core, &QObject::deleteLater);
    m_thread->start();
}

// Cuts the link first, so no signal reaches this object while it is destroyed; then asks the
// thread to quit and retires it without waiting.
Service::~Service()
{
    {
        std::lock_guard guard(m_link->lock);
        m_link->owner = nullptr;
    }
    m_thread->quit();
    retire(std::move(m_thread));
}

bool Service::isRegistered() const
{
    return m_link->registered.load();
}

bool Service::responderMissing() const
{
    return m_link->responderMissing.load();
}

void Service::registerService()
{
    QMetaObject::invokeMethod(m_core, [core = m_core] { core->registerService(); }, Qt::QueuedConnection);
}

// No text gives an empty record. Otherwise the record is one length byte followed by the UTF-8
// bytes; e.g. "v=1" gives 4 bytes starting with 3. 256 or more bytes gives no value, because the
// length must fit in one byte.
std::optional<QByteArray> Service::txtRecord(const std::optional<QString> &text)
{
    if (!text)
        return QByteArray();
    const QByteArray bytes = text->toUtf8();
    if (bytes.size() > 255)
        return std::nullopt;
    QByteArray record(1, char(bytes.size()));
    record += bytes;
    return record;
}

} // namespace PXDiscovery
