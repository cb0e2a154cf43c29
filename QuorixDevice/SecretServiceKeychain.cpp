#include "QuorixDevice/SecretServiceKeychain.h"

#include "QuorixDevice/QuorixDeviceLog.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace KeychainStatusCode;

const SecretSchema *itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = SecretServiceKeychain::schemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GHashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// The items of one search; owns the list and every item in it.
struct ItemList {
    GList *items = nullptr;
    ~ItemList() { reset(); }
    ItemList() = default;
    void reset()
    {
        g_list_free_full(items, g_object_unref);
        items = nullptr;
    }
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
};

// Attribute values for a search or a new item; the table borrows the UTF-8 copies held here.
class Attributes
{
public:
    Attributes(const std::optional<QString> &service, const std::optional<QString> &account)
        : m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        if (service) {
            m_service = service->toUtf8();
            g_hash_table_insert(m_table.get(), const_cast<char *>("service"), m_service.data());
        }
        if (account) {
            m_account = account->toUtf8();
            g_hash_table_insert(m_table.get(), const_cast<char *>("account"), m_account.data());
        }
    }
    GHashTable *table() const { return m_table.get(); }

private:
    QByteArray m_service;
    QByteArray m_account;
    GHashTablePtr m_table;
};

void logError(const char *step, const GError *error)
{
    qCDebug(lcQuorixDevice, "Secret Service %s: %s %d %s", step, g_quark_to_string(error->domain), error->code,
            error->message);
}

// The status for a failed call: a service that went away or cannot be used is "no usable
// keychain", the same as one that was never there.
KeychainStatus statusFor(const GError *error)
{
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_ADDRESS_IN_USE:
        case G_DBUS_ERROR_BAD_ADDRESS:
            return noKeychainService;
        // The bus knows the service but cannot start it: it is not running either.
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            return noKeychainService;
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
            return noUsableKeychain;
        default:
            return serviceFailure;
        }
    }
    // No session bus to connect to: nobody can offer the service. Without a bus address GLib
    // tries to start one with dbus-launch, which a minimal desktop lacks (a spawn error).
    if (error->domain == G_SPAWN_ERROR)
        return noKeychainService;
    if (error->domain == G_IO_ERROR
        && (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_CONNECTION_REFUSED
            || error->code == G_IO_ERROR_INVALID_ARGUMENT))
        return noKeychainService;
    if (error->domain == G_IO_ERROR
        && (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_CONNECTION_CLOSED
            || error->code == G_IO_ERROR_BROKEN_PIPE))
        return noUsableKeychain;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return noUsableKeychain;
        case SECRET_ERROR_ALREADY_EXISTS:
            return duplicateItem;
        default:
            return serviceFailure;
        }
    }
    return serviceFailure;
}

KeychainStatus fail(const char *step, GError *raw)
{
    const GErrorPtr error(raw);
    logError(step, error.get());
    return statusFor(error.get());
}

// Why the keychain is not used again in this run, once it is not.
enum class Disabled { no, timedOut, refused };
std::atomic<Disabled> g_disabled{Disabled::no};

// What a call answers once the keychain has been given up: nothing is known of an item then, so
// the status says only why the keyring cannot be used.
KeychainStatus disabledStatus()
{
    switch (g_disabled.load()) {
    case Disabled::no:
        break;
    case Disabled::timedOut:
        return keychainNotAnswering;
    case Disabled::refused:
        return keychainLocked;
    }
    return noUsableKeychain;
}

void disable(Disabled reason, const char *why)
{
    Disabled expected = Disabled::no;
    if (g_disabled.compare_exchange_strong(expected, reason))
        qCWarning(lcQuorixDevice, "Secret Service %s; the keychain is not used again in this run", why);
}

// One call as the worker runs it: its work, and what the caller waits for.
struct Job {
    std::function<KeychainStatus()> work;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    KeychainStatus status = noUsableKeychain;
    // When the call began to ask the person something (an unlock or a new keyring's password).
    std::optional<std::chrono::steady_clock::time_point> promptStarted;
    // Whether the call found an item of this program: giving up after that means an item that
    // exists could not be read, not merely a keyring that did not answer.
    bool itemFound = false;
};

// How a call ended for its caller: the status, and whether the worker finished it in time.
struct Outcome {
    KeychainStatus status = noUsableKeychain;
    bool finished = false;
};

// The job the worker runs now; only the worker reads or writes it.
thread_local Job *t_currentJob = nullptr;

// Every Secret Service call runs on one thread, one at a time, in the order they were made: a save
// never overtakes another and a read sees the last write. The caller waits a bounded time, so a
// daemon that never answers holds up nobody but this thread. The thread is never joined: it may be
// stuck in a call that will not return, and the process does not wait for it at exit.
class Worker
{
public:
    static Worker &shared()
    {
        static Worker *worker = new Worker;
        return *worker;
    }

    // The call's status, and whether it ended within its limit.
    Outcome run(std::function<KeychainStatus()> work)
    {
        if (g_disabled.load() != Disabled::no)
            return Outcome{disabledStatus()};
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        const auto started = std::chrono::steady_clock::now();
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(job);
        }
        m_wake.notify_one();

        std::unique_lock lock(job->mutex);
        for (;;) {
            if (job->done)
                return Outcome{job->status, true};
            // A prompt waits for the person, not for the daemon: it gets its own, longer limit.
            const auto deadline = job->promptStarted ? *job->promptStarted + SecretServiceKeychain::promptLimit
                                                     : started + SecretServiceKeychain::callLimit;
            if (std::chrono::steady_clock::now() >= deadline) {
                // An unanswered prompt leaves the keyring locked (or unmade); a daemon that does
                // not answer is another matter, and the status tells them apart.
                const bool prompted = job->promptStarted.has_value();
                disable(prompted ? Disabled::refused : Disabled::timedOut,
                        prompted ? "prompt was not answered in time" : "did not answer in time");
                return Outcome{job->itemFound ? noUsableKeychain : disabledStatus()};
            }
            job->changed.wait_until(lock, deadline);
        }
    }

private:
    Worker()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // A job queued before the keychain was given up is not started any more.
            KeychainStatus status = disabledStatus();
            if (g_disabled.load() == Disabled::no) {
                t_currentJob = job.get();
                status = job->work();
                t_currentJob = nullptr;
            }
            {
                const std::lock_guard lock(job->mutex);
                job->done = true;
                job->status = status;
            }
            job->changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
};

// Marks the running job as one that asks the person something: from now on its limit is the
// prompt's. The rest of the call keeps that limit, since a daemon may still be busy with the
// prompter for a moment after the answer.
void markPrompting()
{
    if (!t_currentJob)
        return;
    {
        const std::lock_guard lock(t_currentJob->mutex);
        if (!t_currentJob->promptStarted)
            t_currentJob->promptStarted = std::chrono::steady_clock::now();
    }
    t_currentJob->changed.notify_all();
}

// Notes on the running job that an item of this program was found.
void markItemFound()
{
    if (!t_currentJob)
        return;
    const std::lock_guard lock(t_currentJob->mutex);
    t_currentJob->itemFound = true;
}

// Runs `work` on the worker with a place for its result; the caller's `out` gets the result only
// when the call ended in time, so a late answer never writes into a caller that has moved on.
template <typename Out>
KeychainStatus bounded(std::function<KeychainStatus(Out *)> work, Out *out)
{
    auto result = std::make_shared<Out>();
    const Outcome outcome = Worker::shared().run([work = std::move(work), result] { return work(result.get()); });
    if (outcome.finished)
        *out = std::move(*result);
    return outcome.status;
}

KeychainStatus bounded(std::function<KeychainStatus()> work)
{
    return Worker::shared().run(std::move(work)).status;
}

// The service and its default collection. Fetched for every call: a collection that was locked or
// removed in the meantime is noticed, and no stale proxy is kept across calls.
struct Store {
    GObjectPtr<SecretService> service;
    GObjectPtr<SecretCollection> collection;
};

// Whether a store that has no default collection yet makes one: only a save does, as the
// desktop's own store path does; reading or removing finds nothing where nothing was ever kept.
enum class Create { no, yes };

// Whether the session bus can be reached at all. Whatever keeps it out of reach (no address, an
// autolaunch without X11 or without dbus-launch, a bus that refuses us) leaves nobody to offer the
// service, whichever error GLib reports for it.
bool reachSessionBus()
{
    GError *error = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (error)
        fail("session bus", error);
    return bus != nullptr;
}

KeychainStatus createDefaultCollection(Store *store)
{
    GError *error = nullptr;
    // The desktop asks the person once for the new keyring's password.
    markPrompting();
    store->collection.reset(secret_collection_create_sync(store->service.get(), "Default keyring",
                                                          SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE,
                                                          nullptr, &error));
    if (error)
        fail("create default collection", error);
    if (!store->collection) {
        disable(Disabled::refused, "default collection could not be made");
        return keychainLocked;
    }
    qCDebug(lcQuorixDevice, "Secret Service default collection made");
    return success;
}

// The service and its default collection, as they are: a locked collection stays locked here.
KeychainStatus openStore(Store *store, Create create)
{
    if (!reachSessionBus())
        return noKeychainService;
    GError *error = nullptr;
    store->service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!store->service) {
        const KeychainStatus status = error ? fail("connection", error) : noUsableKeychain;
        return status == noKeychainService ? noKeychainService : noUsableKeychain;
    }
    store->collection.reset(secret_collection_for_alias_sync(store->service.get(), SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) {
        const KeychainStatus status = fail("default collection", error);
        return status == serviceFailure ? noUsableKeychain : status;
    }
    if (!store->collection) {
        qCDebug(lcQuorixDevice, "Secret Service has no default collection");
        if (create == Create::no)
            return itemNotFound;
        return createDefaultCollection(store);
    }
    return success;
}

// Unlocks the default collection when it is locked. The service may ask the person; a collection
// that stays locked cannot be used, and is not asked about again in this run. With an item of this
// program behind the lock, that item exists but cannot be read; without one, nothing is lost but
// the chance to keep something.
KeychainStatus unlock(const Store &store, bool itemBehind)
{
    if (!secret_collection_get_locked(store.collection.get()))
        return success;
    GList objects{};
    objects.data = store.collection.get();
    markPrompting();
    GError *error = nullptr;
    const gint unlocked = secret_service_unlock_sync(store.service.get(), &objects, nullptr, nullptr, &error);
    if (error)
        fail("unlock", error);
    if (unlocked < 1) {
        disable(Disabled::refused, "default collection stays locked");
        return itemBehind ? noUsableKeychain : keychainLocked;
    }
    return success;
}

// The items of this program's schema that match; flags never ask to unlock, since a locked
// collection lists its items all the same.
KeychainStatus search(const Store &store, const Attributes &attributes, SecretSearchFlags flags, ItemList *found)
{
    found->reset();
    GError *error = nullptr;
    found->items = secret_collection_search_sync(store.collection.get(), itemSchema(), attributes.table(), flags,
                                                 nullptr, &error);
    if (error)
        return fail("search", error);
    return found->items ? success : itemNotFound;
}

// Opens the store and finds the items matching the attributes that are set, unlocking the
// collection only when one was found: where nothing of ours is kept, nobody is asked anything.
KeychainStatus find(const std::optional<QString> &service, const std::optional<QString> &account,
                    SecretSearchFlags flags, Store *store, ItemList *found)
{
    if (const KeychainStatus status = openStore(store, Create::no); status != success)
        return status;
    const Attributes attributes(service, account);
    if (const KeychainStatus status = search(*store, attributes, flags, found); status != success)
        return status;
    markItemFound();
    if (!secret_collection_get_locked(store->collection.get()))
        return success;
    if (const KeychainStatus status = unlock(*store, true); status != success)
        return status;
    // Items listed while locked carry no secret and a stale state: look again.
    return search(*store, attributes, flags, found);
}

// Applies `step` to every item matching the query, stopping at the first failure.
template <typename Step>
KeychainStatus changeMatching(const KeychainQuery &query, const char *name, Step step)
{
    Store store;
    ItemList found;
    if (const KeychainStatus status = find(query.service, query.account, SECRET_SEARCH_ALL, &store, &found);
        status != success)
        return status;
    for (GList *node = found.items; node; node = node->next) {
        GError *error = nullptr;
        if (!step(static_cast<SecretItem *>(node->data), &error))
            return error ? fail(name, error) : serviceFailure;
    }
    return success;
}

SecretValuePtr valueOf(const QByteArray &data)
{
    return SecretValuePtr(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
}

std::optional<QString> attribute(GHashTable *attributes, const char *name)
{
    const auto *value = static_cast<const char *>(g_hash_table_lookup(attributes, name));
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace

namespace SecretServiceKeychain {

KeychainStatus copyMatching(const KeychainQuery &query, std::optional<QByteArray> *result)
{
    result->reset();
    return bounded<std::optional<QByteArray>>(
        [query](std::optional<QByteArray> *out) {
            Store store;
            ItemList found;
            if (const KeychainStatus status =
                    find(query.service, query.account, SECRET_SEARCH_LOAD_SECRETS, &store, &found);
                status != success)
                return status;
            const SecretValuePtr value(secret_item_get_secret(static_cast<SecretItem *>(found.items->data)));
            if (value) {
                gsize length = 0;
                const gchar *bytes = secret_value_get(value.get(), &length);
                *out = QByteArray(bytes, qsizetype(length));
            }
            return success;
        },
        result);
}

KeychainStatus add(const KeychainQuery &query, const QString &label, const QByteArray &data)
{
    return bounded([query, label, data] {
        Store store;
        if (const KeychainStatus status = openStore(&store, Create::yes); status != success)
            return status;
        const Attributes attributes(query.service, query.account);
        ItemList existing;
        const KeychainStatus found = search(store, attributes, SECRET_SEARCH_NONE, &existing);
        if (found == success)
            return duplicateItem;
        if (found != itemNotFound)
            return found;
        if (const KeychainStatus status = unlock(store, false); status != success)
            return status;
        GError *error = nullptr;
        const SecretValuePtr value = valueOf(data);
        const GObjectPtr<SecretItem> item(secret_item_create_sync(store.collection.get(), itemSchema(),
                                                                  attributes.table(), label.toUtf8().constData(),
                                                                  value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &error));
        if (error)
            return fail("create", error);
        return item ? success : serviceFailure;
    });
}

KeychainStatus update(const KeychainQuery &query, const QByteArray &data)
{
    return bounded([query, data] {
        const SecretValuePtr value = valueOf(data);
        return changeMatching(query, "update", [&](SecretItem *item, GError **error) {
            return secret_item_set_secret_sync(item, value.get(), nullptr, error);
        });
    });
}

KeychainStatus remove(const KeychainQuery &query)
{
    return bounded([query] {
        return changeMatching(query, "delete", [](SecretItem *item, GError **error) {
            return secret_item_delete_sync(item, nullptr, error);
        });
    });
}

KeychainStatus list(const std::optional<QString> &service, const std::optional<QString> &account,
                    QList<KeychainItemAttributes> *result)
{
    result->clear();
    return bounded<QList<KeychainItemAttributes>>(
        [service, account](QList<KeychainItemAttributes> *out) {
            Store store;
            ItemList found;
            if (const KeychainStatus status = find(service, account, SECRET_SEARCH_ALL, &store, &found);
                status != success)
                return status;
            for (GList *node = found.items; node; node = node->next) {
                auto *item = static_cast<SecretItem *>(node->data);
                const GHashTablePtr itemAttributes(secret_item_get_attributes(item));
                gchar *label = secret_item_get_label(item);
                KeychainItemAttributes entry;
                if (itemAttributes) {
                    entry.service = attribute(itemAttributes.get(), "service");
                    entry.account = attribute(itemAttributes.get(), "account").value_or(QString());
                }
                entry.label = QString::fromUtf8(label);
                g_free(label);
                entry.created = qint64(secret_item_get_created(item));
                out->append(entry);
            }
            return success;
        },
        result);
}

bool isDisabled()
{
    return g_disabled.load() != Disabled::no;
}

} // namespace SecretServiceKeychain
