#include "QuorixDevice/SecretServiceKeychain.h"

#include "QuorixDevice/QuorixDeviceLog.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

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

// One call at a time: a save must not overtake another, and a read must see the last write.
std::mutex &storeMutex()
{
    static std::mutex mutex;
    return mutex;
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
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    ItemList() = default;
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
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
            return noUsableKeychain;
        default:
            return serviceFailure;
        }
    }
    if (error->domain == G_IO_ERROR
        && (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_CONNECTION_CLOSED
            || error->code == G_IO_ERROR_BROKEN_PIPE || error->code == G_IO_ERROR_NOT_FOUND))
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

// The service and its default collection, unlocked. Fetched for every call: a collection that was
// locked or removed in the meantime is noticed, and no stale proxy is kept across calls.
struct Store {
    GObjectPtr<SecretService> service;
    GObjectPtr<SecretCollection> collection;
};

KeychainStatus openStore(Store *store)
{
    GError *error = nullptr;
    store->service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!store->service) {
        if (error)
            fail("connection", error);
        return noUsableKeychain;
    }
    store->collection.reset(secret_collection_for_alias_sync(store->service.get(), SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) {
        const KeychainStatus status = fail("default collection", error);
        return status == serviceFailure ? noUsableKeychain : status;
    }
    if (!store->collection) {
        qCDebug(lcQuorixDevice, "Secret Service has no default collection");
        return noUsableKeychain;
    }
    if (secret_collection_get_locked(store->collection.get())) {
        // The service may ask the user; a collection that stays locked cannot be used.
        GList objects{};
        objects.data = store->collection.get();
        const gint unlocked = secret_service_unlock_sync(store->service.get(), &objects, nullptr, nullptr, &error);
        if (error)
            fail("unlock", error);
        if (unlocked < 1) {
            qCDebug(lcQuorixDevice, "Secret Service default collection stays locked");
            return noUsableKeychain;
        }
    }
    return success;
}

KeychainStatus search(const Store &store, const Attributes &attributes, SecretSearchFlags flags, ItemList *found)
{
    GError *error = nullptr;
    found->items = secret_collection_search_sync(store.collection.get(), itemSchema(), attributes.table(), flags,
                                                 nullptr, &error);
    if (error)
        return fail("search", error);
    return found->items ? success : itemNotFound;
}

// Opens the store and finds the items matching the attributes that are set.
KeychainStatus find(const std::optional<QString> &service, const std::optional<QString> &account,
                    SecretSearchFlags flags, Store *store, ItemList *found)
{
    if (const KeychainStatus status = openStore(store); status != success)
        return status;
    return search(*store, Attributes(service, account), flags, found);
}

// Applies `step` to every item matching the query, stopping at the first failure.
template <typename Step>
KeychainStatus changeMatching(const KeychainQuery &query, const char *name, Step step)
{
    const std::lock_guard lock(storeMutex());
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
    const std::lock_guard lock(storeMutex());
    result->reset();
    Store store;
    ItemList found;
    if (const KeychainStatus status = find(query.service, query.account, SECRET_SEARCH_LOAD_SECRETS, &store, &found);
        status != success)
        return status;
    const SecretValuePtr value(secret_item_get_secret(static_cast<SecretItem *>(found.items->data)));
    if (value) {
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        *result = QByteArray(bytes, qsizetype(length));
    }
    return success;
}

KeychainStatus add(const KeychainQuery &query, const QString &label, const QByteArray &data)
{
    const std::lock_guard lock(storeMutex());
    Store store;
    ItemList existing;
    const KeychainStatus found = find(query.service, query.account, SECRET_SEARCH_NONE, &store, &existing);
    if (found == success)
        return duplicateItem;
    if (found != itemNotFound)
        return found;
    const Attributes attributes(query.service, query.account);
    GError *error = nullptr;
    const SecretValuePtr value = valueOf(data);
    const GObjectPtr<SecretItem> item(secret_item_create_sync(store.collection.get(), itemSchema(), attributes.table(),
                                                              label.toUtf8().constData(), value.get(),
                                                              SECRET_ITEM_CREATE_NONE, nullptr, &error));
    if (error)
        return fail("create", error);
    return item ? success : serviceFailure;
}

KeychainStatus update(const KeychainQuery &query, const QByteArray &data)
{
    const SecretValuePtr value = valueOf(data);
    return changeMatching(query, "update", [&](SecretItem *item, GError **error) {
        return secret_item_set_secret_sync(item, value.get(), nullptr, error);
    });
}

KeychainStatus remove(const KeychainQuery &query)
{
    return changeMatching(query, "delete",
                          [](SecretItem *item, GError **error) { return secret_item_delete_sync(item, nullptr, error); });
}

KeychainStatus list(const std::optional<QString> &service, const std::optional<QString> &account,
                    QList<KeychainItemAttributes> *result)
{
    const std::lock_guard lock(storeMutex());
    result->clear();
    Store store;
    ItemList found;
    if (const KeychainStatus status = find(service, account, SECRET_SEARCH_ALL, &store, &found); status != success)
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
        result->append(entry);
    }
    return success;
}

} // namespace SecretServiceKeychain
