/*
 * Keeps keychain items in memory in a map keyed by service and account. callsOf turns a shared
 * FakeKeychain into a KeychainCalls table whose five entries forward to the private handlers. Each
 * handler takes the mutex and records its name. It then returns either the status forced for that
 * call or what acting on the map gives (success, itemNotFound or duplicateItem). Tests seed items
 * with put and read them back with item, while LogRecorder keeps the framework's log records
 * during the test.
 */
#pragma once

#include "QuorixCore/QuorixLogger.h"
#include "QuorixDevice/KeychainCalls.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// An in-memory keychain behind the call table, for tests of what sits on top of it. Each call is
// recorded ("copyMatching", "update", "add", "remove", "list"); a status set for a call replaces
// what the store would answer.
class FakeKeychain
{
public:
    struct Item {
        QString label;
        QByteArray data;
        qint64 created = 0;
    };

    // A forced status is returned before the map is consulted, so a forced call never changes what
    // is stored.
    std::optional<KeychainStatus> copyStatus, updateStatus, addStatus, removeStatus, listStatus;
    // A found item that holds no bytes (a status of success with no data).
    bool noBytes = false;

    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::optional<Item> item(const QString &service, const QString &account) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_items.find({service, account});
        return it == m_items.end() ? std::nullopt : std::optional<Item>(it->second);
    }
    void put(const QString &service, const QString &account, const QString &label, const QByteArray &data)
    {
        const std::lock_guard lock(m_mutex);
        // put overwrites any item for the pair and gives it a new creation time.
        m_items[{service, account}] = Item{label, data, ++m_clock};
    }

    static KeychainCalls callsOf(const std::shared_ptr<FakeKeychain> &fake)
    {
        KeychainCalls calls;
        // Each lambda holds the shared pointer, so the fake lives as long as the table does.
        calls.copyMatching = [fake](const KeychainQuery &query, std::optional<QByteArray> *result) {
            return fake->copyMatching(query, result);
        };
        calls.update = [fake](const KeychainQuery &query, const QByteArray &data) { return fake->update(query, data); };
        calls.add = [fake](const KeychainQuery &query, const QString &label, const QByteArray &data) {
            return fake->add(query, label, data);
        };
        calls.remove = [fake](const KeychainQuery &query) { return fake->remove(query); };
        calls.list = [fake](const std::optional<QString> &service, const std::optional<QString> &account,
                            QList<KeychainItemAttributes> *result) { return fake->list(service, account, result); };
        return calls;
    }

private:
    using Key = std::pair<QString, QString>;

    KeychainStatus copyMatching(const KeychainQuery &query, std::optional<QByteArray> *result)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("copyMatching"));
        // The result is reset first, so a forced status, a miss or noBytes leaves no stale bytes
        // behind.
        result->reset();
        if (copyStatus)
            return *copyStatus;
        const auto it = find(query);
        if (it == m_items.end())
            return KeychainStatusCode::itemNotFound;
        if (!noBytes)
            *result = it->second.data;
        return KeychainStatusCode::success;
    }
    KeychainStatus update(const KeychainQuery &query, const QByteArray &data)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("update"));
        if (updateStatus)
            return *updateStatus;
        const auto it = find(query);
        if (it == m_items.end())
            return KeychainStatusCode::itemNotFound;
        it->second.data = data;
        return KeychainStatusCode::success;
    }
    KeychainStatus add(const KeychainQuery &query, const QString &label, const QByteArray &data)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("add"));
        if (addStatus)
            return *addStatus;
        if (find(query) != m_items.end())
            return KeychainStatusCode::duplicateItem;
        // A query without a service stores the item under an empty service name.
        m_items[{query.service.value_or(QString()), query.account}] = Item{label, data, ++m_clock};
        return KeychainStatusCode::success;
    }
    KeychainStatus remove(const KeychainQuery &query)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("remove"));
        if (removeStatus)
            return *removeStatus;
        const auto it = find(query);
        if (it == m_items.end())
            return KeychainStatusCode::itemNotFound;
        m_items.erase(it);
        return KeychainStatusCode::success;
    }
    KeychainStatus list(const std::optional<QString> &service, const std::optional<QString> &account,
                        QList<KeychainItemAttributes> *result)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("list"));
        result->clear();
        if (listStatus)
            return *listStatus;
        for (const auto &[key, item] : m_items) {
            if ((!service || key.first == *service) && (!account || key.second == *account))
                result->append(KeychainItemAttributes{key.first, key.second, item.label, item.created});
        }
        // An empty listing answers itemNotFound rather than success with no items.
        return result->isEmpty() ? KeychainStatusCode::itemNotFound : KeychainStatusCode::success;
    }

    // A query with no service matches any service; the map is ordered by pair, so with several
    // items for one account the smallest service name is found first.
    std::map<Key, Item>::iterator find(const KeychainQuery &query)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if ((!query.service || it->first.first == *query.service) && it->first.second == query.account)
                return it;
        }
        return m_items.end();
    }

    mutable std::mutex m_mutex;
    std::map<Key, Item> m_items;
    QStringList m_calls;
    // Creation times: each new item is one second younger than the one before.
    qint64 m_clock = 1'700'000'000;
};

// Collects the framework's log lines while it lives; the sink is removed again at the end.
class LogRecorder
{
public:
    LogRecorder()
    {
        // The lambda copies the shared pointer to the records rather than this, so the records
        // stay alive for as long as the sink holds it.
        QuorixLogger::setSink([records = m_records](const QuorixLogger::Record &record) {
            const std::lock_guard lock(records->mutex);
            records->lines.append(record);
        });
    }
    ~LogRecorder() { QuorixLogger::clearSink(); }
    // Copying is disabled because the destructor clears the global sink, so a copy going away
    // would remove the sink early.
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QList<QuorixLogger::Record> records() const
    {
        const std::lock_guard lock(m_records->mutex);
        return m_records->lines;
    }
    // "level category text" per line, for readable comparisons.
    QStringList lines() const
    {
        QStringList out;
        for (const QuorixLogger::Record &record : records())
            out.append(QuorixLogger::rawValue(record.level) + QLatin1Char(' ') + record.category + QLatin1Char(' ')
                       + record.text);
        return out;
    }
    int count(QuorixLogger::Level level) const
    {
        int n = 0;
        for (const QuorixLogger::Record &record : records())
            n += record.level == level ? 1 : 0;
        return n;
    }

private:
    struct Records {
        std::mutex mutex;
        QList<QuorixLogger::Record> lines;
    };
    std::shared_ptr<Records> m_records = std::make_shared<Records>();
};
