/*
 * Builds an AccountModel for tests out of parts the test controls. ModelDoubles gathers a
 * temporary defaults file, a HeldTransport and a RecordingStore. makeModel wires these together
 * with a QuorixClient from client() and the fixed device. The test then answers held requests with
 * reply, moves ManualClock, fires the latest wait of ManualSleep and pushes path reports through a
 * ScriptedPathMonitor::Line with send. Each double keeps what the model did (requests, saves,
 * waits, log lines), so the test can check it afterwards.
 */
#pragma once

// Doubles for the account model's tests: a transport whose exchanges the test answers by hand, a
// loop wait and clock the test drives, stores that record or fail, and a path monitor that reports
// what the test says.

#include "QuorixAccount/AccountModel.h"
#include "QuorixAccount/AccountStore.h"
#include "QuorixAccount/CheckInClock.h"
#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/QuorixConfiguration.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixDevice/PathMonitor.h"
#include "QuorixTransport/QuorixClient.h"
#include "QuorixTransport/QuorixTransport.h"

#include <QList>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace AccountTest {

// An exchange that stays open until the test calls reply or fail; cancel ends it with the
// cancelled kind and code 0.
class HeldExchange final : public TransportExchange
{
public:
    void cancel() override { finishWith(TransportError{TransportError::Kind::cancelled, 0}); }
    // The response carries only the status and body, with no headers.
    void reply(int status, const QByteArray &body) { finishWith(TransportResponse(status, {}, body)); }
    void fail() { finishWith(TransportError{TransportError::Kind::failed, 0}); }
};

// Keeps every request and leaves its exchange open until the test answers it.
class HeldTransport final : public QuorixTransport
{
public:
    // The upload file is ignored, each request is kept in order, and each request gets its own
    // exchange.
    TransportExchange *send(const TransportRequest &request, std::shared_ptr<UploadFile>) override
    {
        requests.push_back(request);
        auto *exchange = new HeldExchange;
        // The list holds the exchange only through a QPointer, so it never owns it, and an entry
        // turns null once the exchange is destroyed elsewhere.
        exchanges.append(exchange);
        return exchange;
    }
    // Answers the latest request.
    void reply(int status, const QByteArray &body = "{}") { exchanges.constLast()->reply(status, body); }

    std::vector<TransportRequest> requests;
    // reply needs at least one exchange, and it needs the latest one to still be alive.
    QList<QPointer<HeldExchange>> exchanges;
};

// Every identity built here has build "7"; the channel text is wrapped in DistributionChannel.
inline ClientIdentity identity(const QString &version = QStringLiteral("1.3"),
                               const QString &bundleID = QStringLiteral("com.vornel.Pexora"),
                               const QString &channel = QStringLiteral("direct"))
{
    ClientIdentity id;
    id.bundleID = bundleID;
    id.version = version;
    id.build = QStringLiteral("7");
    id.channel = DistributionChannel(channel);
    return id;
}

inline QuorixClient client(std::shared_ptr<QuorixTransport> transport, const ClientIdentity &id = identity(),
                           QUrl base = QUrl(QStringLiteral("https://service.invalid")))
{
    // The trailing callable given to QuorixClient always answers true.
    return QuorixClient(QuorixConfiguration{QStringLiteral("pexora"), base, QStringLiteral("com.vornel.pexora")}, id,
                        std::move(transport), [] { return true; });
}

inline const DeviceDescription &device()
{
    // A function-local static, so every call returns the same description object.
    static const DeviceDescription d{QStringLiteral("device-identifier-1"), QStringLiteral("Model1,1"),
                                     QStringLiteral("debian 12"), QStringLiteral("en_GB")};
    return d;
}

inline StoredAccount account(const QString &id = QStringLiteral("acc-12345678-x"),
                             const QString &token = QStringLiteral("token-1"))
{
    return StoredAccount{id, token, QStringLiteral("apple-1"), QStringLiteral("a@example.com"), QStringLiteral("Ann")};
}

// A model on the given client with the test device and the app name "Pexora".
inline std::unique_ptr<AccountModel> makeModel(QuorixClient quorixClient, std::shared_ptr<AccountStore> store,
                                               std::shared_ptr<QSettings> defaults)
{
    AccountModel::Options options;
    options.device = device();
    options.appName = QStringLiteral("Pexora");
    return std::make_unique<AccountModel>(std::move(quorixClient), std::move(store), std::move(defaults),
                                          AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
}

// Fresh, empty defaults in a file of `dir`.
inline std::shared_ptr<QSettings> freshDefaults(const QTemporaryDir &dir)
{
    // clear() empties the file in case the path already held settings, so each model starts with
    // no defaults.
    auto defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    defaults->clear();
    return defaults;
}

// A clock the test moves.
struct ManualClock {
    // Starts at one hour rather than zero; the reader returns whatever now holds when it is
    // called, so moving now changes every later reading.
    std::chrono::nanoseconds now{std::chrono::hours(1)};
    CheckInClock::Now reader()
    {
        // Captures this, so the clock must outlive any model that reads it.
        return [this] { return now; };
    }
};

// Records each wait of the loop; the test wakes the latest one.
class ManualSleep
{
public:
    // One recorded wait: its delay, the callback that ends it, and whether the model dropped its
    // handle.
    struct Entry {
        std::chrono::nanoseconds delay;
        std::function<void()> woke;
        bool cancelled = false;
    };

    CheckInClock::Sleep sleeper()
    {
        return [this](std::chrono::nanoseconds delay, std::function<void()> woke) -> std::unique_ptr<CheckInClock::Wait> {
            // The entry is shared by the list and the returned handle, so it stays inspectable
            // after the handle is gone.
            entries.push_back(std::make_shared<Entry>(Entry{delay, std::move(woke)}));
            return std::make_unique<Handle>(entries.back());
        };
    }
    // Calls the latest wait's callback unless its handle was destroyed; entries must not be empty.
    void wakeLatest()
    {
        const std::shared_ptr<Entry> entry = entries.back();
        if (!entry->cancelled && entry->woke)
            entry->woke();
    }
    // Delays in whole minutes, truncated by duration_cast, in the order the waits were made.
    QList<qint64> minutes() const
    {
        QList<qint64> out;
        for (const auto &e : entries)
            out << std::chrono::duration_cast<std::chrono::minutes>(e->delay).count();
        return out;
    }

    std::vector<std::shared_ptr<Entry>> entries;

private:
    struct Handle final : CheckInClock::Wait {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        // Destroying the handle is how the model cancels a wait; the entry is marked, never
        // removed.
        ~Handle() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };
};

// Records every save; fails loads or saves on request.
class RecordingStore final : public AccountStore
{
public:
    explicit RecordingStore(std::optional<StoredAccount> initial = std::nullopt) : stored(std::move(initial)) {}
    // A failing load returns no account, whatever stored holds.
    Load load() const override
    {
        if (failLoad)
            return Load{std::nullopt, KeychainFailure(failStatus)};
        return Load{stored, std::nullopt};
    }
    // Every save is logged, even one that then fails; stored changes only on success, and saving
    // nullopt clears it.
    std::optional<KeychainFailure> save(const std::optional<StoredAccount> &account) override
    {
        saves.push_back(account);
        if (failSave)
            return KeychainFailure(failStatus);
        stored = account;
        return std::nullopt;
    }

    std::optional<StoredAccount> stored;
    std::vector<std::optional<StoredAccount>> saves;
    bool failLoad = false;
    bool failSave = false;
    KeychainStatus failStatus = KeychainStatusCode::serviceFailure;
};

// The doubles under one model: defaults in a fresh temporary folder, a held transport and a
// recording store starting with `stored`.
struct ModelDoubles {
    // defaults is built from dir in the initializer list; this works only because dir is declared
    // first and so is constructed first.
    explicit ModelDoubles(std::optional<StoredAccount> stored)
        : defaults(freshDefaults(dir)), store(std::make_shared<RecordingStore>(std::move(stored)))
    {
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
    std::shared_ptr<RecordingStore> store;
};

// A path monitor whose answers the test sends; each arrives on the calling thread.
class ScriptedPathMonitor final : public PathMonitor
{
public:
    // Shared by the monitor and the test: the mutex guards report, which start sets and cancel or
    // the destructor clears.
    struct Line {
        std::mutex mutex;
        std::function<void(bool)> report;
    };
    explicit ScriptedPathMonitor(std::shared_ptr<Line> line) : m_line(std::move(line)) {}
    ~ScriptedPathMonitor() override { cancel(); }
    void start(std::function<void(bool)> onUpdate) override
    {
        const std::lock_guard lock(m_line->mutex);
        m_line->report = std::move(onUpdate);
    }
    void cancel() override
    {
        const std::lock_guard lock(m_line->mutex);
        m_line->report = nullptr;
    }

private:
    std::shared_ptr<Line> m_line;
};

// Copies the callback under the lock and calls it after releasing, so the callback can call start
// or cancel without deadlocking; nothing is sent once the monitor is cancelled.
inline void send(const std::shared_ptr<ScriptedPathMonitor::Line> &line, bool usable)
{
    std::function<void(bool)> report;
    {
        const std::lock_guard lock(line->mutex);
        report = line->report;
    }
    if (report)
        report(usable);
}

// Collects the lines of the framework's logger.
class LogCapture
{
public:
    LogCapture()
    {
        // The sink captures this, so the capture must outlive any logging; the destructor removes
        // the sink again.
        QuorixLogger::setSink([this](const QuorixLogger::Record &record) {
            const std::lock_guard lock(m_mutex);
            m_lines << record.text;
        });
    }
    ~LogCapture() { QuorixLogger::clearSink(); }
    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Matches a substring of any line, not a whole line.
    bool contains(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace AccountTest
