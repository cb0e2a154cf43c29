/*
 * Keeps the app's stored account and the last known service status, and runs every operation that
 * changes them: restore at construction, a periodic check-in loop, web and native sign-in,
 * sign-out, deletion, credential checks and diagnostics upload. Each account change goes through
 * persist. persist raises a suppress-restore flag in settings before the keychain save, clears it
 * only after a successful save, and bumps the session generation whenever the token or account id
 * changes. Asynchronous answers are checked against generation, token, loop and sign-in serial
 * counters, so an answer that outlives its session, loop or attempt is dropped. Connectivity
 * reports are reposted to the main thread before they touch the model.
 */
#include "QuorixAccount/AccountModel.h"

#include "QuorixAccount/AccountLog.h"
#include "QuorixAccount/RefusedCallbackReport.h"
#include "QuorixCore/AppleWebSignIn.h"
#include "QuorixCore/AppleWebSignInResult.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixCore/BundleInformation.h"
#include "QuorixCore/CheckInSchedule.h"
#include "QuorixCore/QuorixDuration.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/QuorixToken.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixDevice/DeviceIdentity.h"
#include "QuorixDevice/NetworkConnectivity.h"
#include "QuorixTransport/QuorixCall.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <utility>

// One check-in request in flight. It remembers the token and session generation it started with,
// so that applyCheckIn can reject an answer once either has moved. It also keeps a cancelled flag,
// because a cancelled call still reports finished.
struct AccountModel::CheckInRun {
    std::optional<QString> token;
    std::uint64_t generation = 0;
    bool cancelled = false;
    QPointer<QuorixCall> call;
    // Callers that joined this run; each gets its result (or starts its own run, see checkIn).
    std::vector<std::function<void(bool)>> waiters;

    // The flag is set first, so that the finished handler, which still runs, discards any answer.
    void cancel()
    {
        cancelled = true;
        if (call)
            call->cancel();
    }
};

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString prereleaseText(const std::optional<ServiceStatus> &status)
{
    // A missing status and a status whose prerelease flag is unset both read as "unknown".
    if (!status || !status->isPrerelease)
        return QStringLiteral("unknown");
    return boolText(*status->isPrerelease);
}

// Runs `done` from the event loop, as an operation's answer would come.
template <typename Result>
void answerLater(std::function<void(Result)> done, Result result)
{
    if (!done)
        return;
    // A zero-delay timer on the application object means the caller is never re-entered before its
    // own call returns, just as with a real asynchronous answer.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [done = std::move(done), result = std::move(result)] { done(result); });
}

// Runs an adapter object for one call and releases it when its answer has come.
template <typename Adapter, typename Result, typename Start>
void runOnce(std::unique_ptr<Adapter> adapter, std::function<void(Result)> done, Start start)
{
    // From here on the completion lambda holds the adapter and schedules its deletion when the
    // answer arrives.
    Adapter *raw = adapter.release();
    start(*raw, [raw, done = std::move(done)](Result result) {
        raw->deleteLater();
        if (done)
            done(std::move(result));
    });
}

} // namespace

AccountModel::Storage AccountModel::Storage::withPrefix(const QString &prefix)
{
    // For example, the prefix "app" gives the keys "app.serviceSnapshot" and
    // "app.suppressAccountRestore".
    return Storage{prefix + QStringLiteral(".serviceSnapshot"), prefix + QStringLiteral(".suppressAccountRestore")};
}

AccountModel::KeychainServices AccountModel::KeychainServices::withPrefix(const QString &prefix)
{
    return KeychainServices{prefix + QStringLiteral(".account")};
}

const AccountModel::Notice &AccountModel::storageFailureNotice()
{
    // A single static value; restoreAccount, persist and finishDeletion compare the current notice
    // against it to tell whether the storage notice is the one shown.
    static const Notice notice{
        QStringLiteral("Account Storage Failed"),
        QStringLiteral("The account change could not be saved on this device. Sign in again after the next launch.")};
    return notice;
}

AccountModel::Notice AccountModel::loadFailureNotice(const QString &appName)
{
    return Notice{QStringLiteral("Account Could Not Be Read"),
                  QStringLiteral("The saved account could not be read on this device. %1 will try again at the next launch.")
                      .arg(appName)};
}

// Only these three statuses mean the keychain itself cannot be used; any other failure maps to
// nullopt and is treated as a failure of the stored item.
std::optional<AccountModel::KeychainState> AccountModel::keychainStateFor(KeychainStatus status)
{
    switch (status) {
    case KeychainStatusCode::noKeychainService:
        return KeychainState::missing;
    case KeychainStatusCode::keychainNotAnswering:
        return KeychainState::notAnswering;
    case KeychainStatusCode::keychainLocked:
        return KeychainState::locked;
    default:
        return std::nullopt;
    }
}

QString AccountModel::defaultAppName()
{
    if (const std::shared_ptr<const BundleInformation> bundle = BundleInformation::main()) {
        // The display name is tried first, then the bundle name; a value that is not a string is
        // skipped, and with neither the generic "this app" is used.
        for (const char *key : {"CFBundleDisplayName", "CFBundleName"}) {
            const QVariant value = bundle->infoValue(QString::fromLatin1(key));
            if (value.typeId() == QMetaType::QString)
                return value.toString();
        }
    }
    return QStringLiteral("this app");
}

AccountModel::AccountModel(QuorixClient client, std::shared_ptr<AccountStore> store,
                           std::shared_ptr<QSettings> defaults, Storage storage, Options options, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_store(std::move(store))
    , m_defaults(std::move(defaults))
    , m_storage(std::move(storage))
    , m_appName(options.appName.value_or(defaultAppName()))
    , m_connectivity(std::move(options.connectivity))
    , m_clock(options.clock ? std::move(options.clock) : CheckInClock::Now(&CheckInClock::bootTime))
    , m_loopSleep(options.loopSleep ? std::move(options.loopSleep) : CheckInClock::Sleep(&CheckInClock::sleepBootTime))
{
    Q_ASSERT(m_store && m_defaults);
    // Without a connectivity monitor the model counts as always online; with one it stays offline
    // until the first report.
    m_isOnline = !m_connectivity;

    m_appleCredentialState = std::move(options.appleCredentialState);
    if (!m_appleCredentialState) {
        if (m_client.identity().channel.isDirect()) {
            // A directly distributed build cannot ask Apple; it takes the credential as valid.
            m_appleCredentialState = [](const QString &, std::function<void(CredentialStateResult)> done) {
                answerLater<CredentialStateResult>(std::move(done), AppleCredentialState::authorized);
            };
        } else {
            m_appleCredentialState = [](const QString &, std::function<void(CredentialStateResult)> done) {
                answerLater<CredentialStateResult>(
                    std::move(done), SignInSessionError{SignInSessionError::Kind::unavailable,
                                                        QStringLiteral("no Apple credential state on this system")});
            };
        }
    }
    m_openBrowser = std::move(options.openBrowser);
    if (!m_openBrowser) {
        // A session is built through the default factory on each call; with no factory or no
        // session the answer is an invalidResponse error on the next event-loop turn.
        m_openBrowser = [](const QUrl &link, const QString &scheme, QWindow *anchor,
                           std::function<void(BrowserSession::Result)> done) {
            const BrowserSession::Factory factory = BrowserSession::defaultFactory();
            std::unique_ptr<BrowserSession> session = factory ? factory(anchor) : nullptr;
            if (!session) {
                answerLater<BrowserSession::Result>(
                    std::move(done), SignInSessionError{SignInSessionError::Kind::invalidResponse,
                                                        QStringLiteral("no browser session")});
                return;
            }
            runOnce<BrowserSession, BrowserSession::Result>(
                std::move(session), std::move(done),
                [&](BrowserSession &s, auto finish) { s.open(link, scheme, std::move(finish)); });
        };
    }
    m_authorizeApple = std::move(options.authorizeApple);
    if (!m_authorizeApple) {
        m_authorizeApple = [](const AppleIDRequest &request, QWindow *anchor,
                              std::function<void(NativeAppleSignIn::Result)> done) {
            runOnce<NativeAppleSignIn, NativeAppleSignIn::Result>(
                NativeAppleSignIn::create(anchor), std::move(done),
                [&](NativeAppleSignIn &s, auto finish) { s.perform(request, std::move(finish)); });
        };
    }
    m_device = options.device ? *options.device : DeviceIdentity::current(m_client.identity().bundleID);

    // The account is restored before the snapshot, and both before the launch line below, which
    // reports them.
    restoreAccount();
    restoreSnapshot();

    QString line = QStringLiteral("Account state at launch: device %1, signed in = %2, session expired = %3, prerelease = %4")
                       .arg(m_device.shortID(), boolText(isSignedIn()), boolText(needsSignInAgain()),
                            prereleaseText(m_status));
    if (m_statusIsProvisional)
        line += QStringLiteral(" (provisional)");
    accountLogger().info(line);
}

AccountModel::~AccountModel()
{
    // The monitor's reports hold the model weakly; stopping it ends them before the model goes.
    if (m_connectivity && m_loopStarted)
        m_connectivity->stop();
}

void AccountModel::restoreAccount()
{
    // persist(std::nullopt) tries to erase the item that may be stale. On success it clears the
    // flag, so the next launch restores normally again; on failure the flag stays set.
    if (m_defaults->value(m_storage.suppressAccountRestoreKey).toBool()) {
        // An earlier run failed to store an account change: the stored item may be stale.
        // A keychain that cannot be used at all (none, or one given up for this run before any
        // item was seen) has the screens say so; a notice would tell of a change never made now.
        if (!persist(std::nullopt) && m_keychainState != KeychainState::usable && m_notice == storageFailureNotice())
            setNotice(std::nullopt);
        return;
    }
    const AccountStore::Load loaded = m_store->load();
    // Only a keychain-level failure (missing, not answering, locked) sets the keychain state here;
    // any other load failure falls through to the load-failure notice.
    if (const std::optional<KeychainState> state =
            loaded.failure ? keychainStateFor(loaded.failure->status()) : std::nullopt) {
        // Nothing was read, and none is known to be stored: the screens say why no sign-in
        // outlives this run, in place of a notice about an account that may never have been saved.
        if (*state == KeychainState::missing)
            accountLogger().notice(QStringLiteral("No keychain service is running; an account is kept for this run only"));
        else
            accountLogger().notice(QStringLiteral("The keychain cannot be used in this run (")
                                   + loaded.failure->safeDescription()
                                   + QStringLiteral("); an account is kept for this run only"));
        setKeychainState(*state);
        return;
    }
    if (loaded.failure) {
        accountLogger().error(QStringLiteral("The stored account could not be loaded"), *loaded.failure);
        // The item stays where it is and is read again at the next launch, so this is no
        // storage failure: the notice says the account will be tried again.
        const Notice notice = loadFailureNotice(m_appName);
        showNotice(notice.title, notice.text);
        return;
    }
    setAccount(loaded.account);
}

void AccountModel::restoreSnapshot()
{
    // Empty or undecodable data is ignored; a snapshot yields a status only when statusFor accepts
    // the current client identity.
    const QByteArray data = m_defaults->value(m_storage.snapshotKey).toByteArray();
    if (data.isEmpty())
        return;
    const std::optional<ServiceSnapshot> snapshot = ServiceSnapshot::decode(data);
    if (!snapshot)
        return;
    if (const std::optional<ServiceSnapshot::Reading> reading = snapshot->statusFor(m_client.identity()))
        setStatus(reading->status, reading->isProvisional);
}

bool AccountModel::isSignedIn() const
{
    // A stored account with an empty token is an expired session: it is kept, but counts as signed
    // out, and needsSignInAgain reports it.
    return m_account && !m_account->token.isEmpty();
}

bool AccountModel::needsSignInAgain() const
{
    return m_account && !isSignedIn();
}

bool AccountModel::isDirectDistribution() const
{
    return m_client.identity().channel.isDirect();
}

bool AccountModel::isProductionRelease() const
{
    // Only a known status whose prerelease flag is explicitly false counts; an unknown prerelease
    // flag is not production.
    return m_status && m_status->isPrerelease == false;
}

bool AccountModel::isServiceConfigured() const
{
    return m_client.configuration().isServiceConfigured();
}

bool AccountModel::isAccountConfigured() const
{
    // Configured unless a known status says the account feature is off; with no status yet, the
    // client configuration alone decides.
    return isServiceConfigured() && !(m_status && !m_status->accountConfigured);
}

void AccountModel::setNotice(std::optional<Notice> notice)
{
    // Like the other setters below, this emits only on an actual change, so listeners never see a
    // signal for an equal value.
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    Q_EMIT noticeChanged();
}

void AccountModel::showNotice(const QString &title, const QString &text)
{
    setNotice(Notice{title, text});
}

void AccountModel::setActivity(Activity activity)
{
    if (m_activity == activity)
        return;
    m_activity = activity;
    Q_EMIT activityChanged();
}

void AccountModel::setStatus(std::optional<ServiceStatus> status, bool provisional)
{
    if (m_status == status && m_statusIsProvisional == provisional)
        return;
    m_status = std::move(status);
    m_statusIsProvisional = provisional;
    Q_EMIT statusChanged();
}

void AccountModel::setAccount(std::optional<StoredAccount> account)
{
    if (m_account == account)
        return;
    m_account = std::move(account);
    Q_EMIT accountChanged();
}

void AccountModel::setIsCheckingIn(bool value)
{
    if (m_isCheckingIn == value)
        return;
    m_isCheckingIn = value;
    Q_EMIT isCheckingInChanged();
}

void AccountModel::setIsOnline(bool value)
{
    if (m_isOnline == value)
        return;
    m_isOnline = value;
    Q_EMIT isOnlineChanged();
}

void AccountModel::setKeychainState(KeychainState value)
{
    if (m_keychainState == value)
        return;
    m_keychainState = value;
    Q_EMIT keychainStateChanged();
}

void AccountModel::setSuppressRestore(bool value)
{
    if (value)
        m_defaults->setValue(m_storage.suppressAccountRestoreKey, true);
    else
        m_defaults->remove(m_storage.suppressAccountRestoreKey);
    // On disk at once: the flag is what survives a crash between here and the store's answer.
    m_defaults->sync();
}

std::optional<QString> AccountModel::currentToken() const
{
    // Returns nullopt without an account and an empty string for an expired session; callers
    // compare these values to tell the states apart.
    if (!m_account)
        return std::nullopt;
    return m_account->token;
}

bool AccountModel::persist(const std::optional<StoredAccount> &account)
{
    // The flag is raised before the save, so a crash during the save leaves restore disabled at
    // the next launch.
    setSuppressRestore(true);
    // The session is the same when both accounts are absent, or both are present with the same
    // token and account id. For example, a summary update that changes only the email keeps the
    // generation, while expiry (token cleared) or sign-out bumps it.
    const bool sameSession = m_account.has_value() == account.has_value()
                             && (!account || (m_account->token == account->token
                                              && m_account->accountID == account->accountID));
    if (!sameSession)
        ++m_sessionGeneration; // unsigned: wraps
    // The in-memory account changes even when the save below fails, so the running app follows the
    // change.
    setAccount(account);
    if (const std::optional<KeychainFailure> failure = m_store->save(account)) {
        accountLogger().error(QStringLiteral("The stored account could not be updated; restoration is disabled"),
                              *failure);
        // A keychain-level failure also updates the keychain state, so the screens can tell why
        // nothing was stored.
        if (const std::optional<KeychainState> state = keychainStateFor(failure->status()))
            setKeychainState(*state);
        showNotice(storageFailureNotice().title, storageFailureNotice().text);
        return false;
    }
    // A good save proves the keychain usable, lowers the flag and withdraws an earlier storage
    // notice.
    setKeychainState(KeychainState::usable);
    setSuppressRestore(false);
    if (m_notice == storageFailureNotice())
        setNotice(std::nullopt);
    return true;
}

void AccountModel::start()
{
    if (m_loopStarted)
        return;
    if (m_connectivity) {
        // Reports come on the monitor's thread; only a main-thread call touches the model.
        m_connectivity->start([guard = QPointer<AccountModel>(this)](bool online) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, online] {
                    if (guard)
                        guard->connectivityChanged(online);
                },
                Qt::QueuedConnection);
        });
    }
    // The loop starts at once. With a monitor the model is still offline at this point, so the
    // first turn returns, and the first online report restarts the loop.
    restartCheckInLoop();
}

void AccountModel::connectivityChanged(bool online)
{
    setIsOnline(online);
    // Every online report restarts the loop, repeated ones included, and this replaces a pending
    // wait with an immediate check-in.
    if (online && m_loopStarted)
        restartCheckInLoop();
    if (!online && m_run)
        m_run->cancel(); // the loop ends at its next turn, finding the model offline
}

void AccountModel::restartCheckInLoop()
{
    // The new loop generation makes every callback of the previous loop return unused, and
    // resetting m_loopWait drops its pending sleep.
    const std::uint64_t loop = ++m_loopGeneration;
    m_loopWait.reset();
    m_loopStarted = true;
    QTimer::singleShot(0, this, [this, loop, sleep = m_loopSleep] { loopTurn(loop, 0, sleep); });
}

void AccountModel::loopTurn(std::uint64_t loop, int failures, CheckInClock::Sleep sleep)
{
    if (loop != m_loopGeneration || !m_isOnline)
        return; // replaced, stopped, or offline: the next online report starts a new loop
    // Each turn checks in with no minimum interval. A success waits the regular interval and
    // resets the count to 0; a failure waits the retry delay for the failure count, which is 1
    // after the first failure, 2 after the second, and so on.
    checkIn(std::chrono::nanoseconds::zero(), [guard = QPointer<AccountModel>(this), loop, failures, sleep](bool ok) {
        if (!guard || loop != guard->m_loopGeneration)
            return;
        const int count = ok ? 0 : failures + 1;
        const std::chrono::nanoseconds delay = ok ? std::chrono::nanoseconds(CheckInSchedule::interval)
                                                  : std::chrono::nanoseconds(CheckInSchedule::retryDelay(count));
        // The wait holds the model only weakly, and a replaced wait never wakes.
        guard->m_loopWait = sleep(delay, [guard, loop, count, sleep] {
            if (!guard)
                return;
            // The wake goes through a zero-delay timer owned by the model, so the turn runs from
            // the model's event loop rather than inside the sleep callback.
            QTimer::singleShot(0, guard, [guard, loop, count, sleep] {
                if (guard)
                    guard->loopTurn(loop, count, sleep);
            });
        });
    });
}

void AccountModel::stop()
{
    // Cancelling finishes each call later; the entries go now.
    std::map<QUuid, QPointer<QuorixCall>> tasks = std::exchange(m_signOutTasks, {});
    for (auto &[id, call] : tasks) {
        if (call)
            call->cancel();
    }
    // Bumping the generation makes the pending loop callbacks return unused; a later start()
    // begins a fresh loop because m_loopStarted is false again.
    ++m_loopGeneration;
    m_loopStarted = false;
    m_loopWait.reset();
    if (m_run)
        m_run->cancel();
    if (m_connectivity)
        m_connectivity->stop();
}

void AccountModel::checkIn(std::chrono::nanoseconds minimumInterval, std::function<void(bool)> done)
{
    // When offline the answer is false, given synchronously, and no request goes out.
    if (!m_isOnline) {
        if (done)
            done(false);
        return;
    }
    if (m_run) {
        // A caller for the same token shares the running check-in's result.
        if (m_checkInToken == currentToken()) {
            m_run->waiters.push_back(std::move(done));
        } else {
            // The running check-in belongs to another session: after it, one for this session.
            m_run->waiters.push_back([guard = QPointer<AccountModel>(this), done = std::move(done)](bool) {
                if (guard)
                    guard->checkIn(std::chrono::nanoseconds::zero(), done);
                else if (done)
                    done(false);
            });
        }
        return;
    }
    // For example, with a minimum interval of 60 s and a last check-in that ended 20 s ago,
    // done(false) is called and nothing is sent. A zero interval, as used by the loop and by
    // sign-in, never skips here.
    if (m_lastCheckInEnded && minimumInterval > std::chrono::nanoseconds::zero()) {
        const std::chrono::nanoseconds elapsed = m_clock() - *m_lastCheckInEnded;
        if (elapsed < minimumInterval) {
            accountLogger().debug(QStringLiteral("Check-in skipped: the last one ended %1 ago")
                                      .arg(QuorixDuration::logDescription(elapsed)));
            if (done)
                done(false);
            return;
        }
    }
    startRun(minimumInterval, std::move(done));
}

void AccountModel::startRun(std::chrono::nanoseconds, std::function<void(bool)> done)
{
    auto run = std::make_unique<CheckInRun>();
    run->token = currentToken();
    run->generation = m_sessionGeneration;
    run->waiters.push_back(std::move(done));
    m_checkInToken = run->token;
    setIsCheckingIn(true);

    // An expired session's empty token goes out as no bearer, so the check-in still fetches the
    // service status.
    const std::optional<QString> bearer =
        run->token && !run->token->isEmpty() ? run->token : std::optional<QString>();
    QuorixCall *call = m_client.checkIn(m_device, bearer);
    // A child of the model: the model going away cancels the request with it.
    call->setParent(this);
    run->call = call;
    m_run = std::move(run);
    // A failed or cancelled call has no value and gives false; the run still finishes and every
    // waiter is answered.
    connect(call, &QuorixCall::finished, this, [this, call] {
        call->deleteLater();
        bool result = false;
        if (const std::optional<CheckInResponse> answer = call->value<CheckInResponse>())
            result = applyCheckIn(*answer);
        else
            accountLogger().debug(QStringLiteral("Check-in unavailable; cached account state retained"));
        finishRun(result);
    });
}

void AccountModel::finishRun(bool result)
{
    // m_run is taken out before the waiters run, so a waiter that calls checkIn starts a new run
    // instead of joining this one.
    std::unique_ptr<CheckInRun> run = std::move(m_run);
    setIsCheckingIn(false);
    // Recorded on every finish, successful or not, as the reference time for minimumInterval.
    m_lastCheckInEnded = m_clock();
    if (!run)
        return;
    for (std::function<void(bool)> &waiter : run->waiters) {
        if (waiter)
            waiter(result);
    }
}

bool AccountModel::applyCheckIn(const CheckInResponse &answer)
{
    // Only the finished handler in startRun calls this, before finishRun clears m_run, so the run
    // is present.
    const CheckInRun &run = *m_run;
    // An answer that raced with a cancellation or a change of session is dropped silently.
    if (run.cancelled || m_sessionGeneration != run.generation || currentToken() != run.token)
        return false;
    // Status and snapshot are stored for anonymous check-ins too; only the session part below
    // needs a token.
    setStatus(answer.status, false);
    storeSnapshot(answer.status);
    if (run.token && !run.token->isEmpty()) {
        switch (answer.session) {
        case CheckInResponse::Session::none:
            break;
        case CheckInResponse::Session::valid:
            if (answer.account)
                applySummary(*answer.account, run.token);
            break;
        case CheckInResponse::Session::expired:
        case CheckInResponse::Session::revoked:
            handleExpiredSession(*run.token);
            break;
        }
    }
    return true;
}

void AccountModel::applySummary(const AccountSummary &summary, const std::optional<QString> &token)
{
    // A summary is applied only to the same account and token that the run started with.
    if (!m_account || m_account->token != token || m_account->accountID != summary.accountID)
        return;
    StoredAccount updated = *m_account;
    updated.email = summary.email;
    updated.name = summary.name;
    // Only a real change in email or name is written, so an unchanged summary causes no keychain
    // write.
    if (updated != *m_account)
        persist(updated);
}

void AccountModel::handleExpiredSession(const QString &token)
{
    if (!m_account || m_account->token.isEmpty() || m_account->token != token)
        return;
    accountLogger().notice(QStringLiteral("The session for account %1 expired").arg(m_account->accountID.left(8)));
    // The expired token is remembered so that isCurrentSession still matches answers to requests
    // sent with it.
    m_expiredSessionToken = token;
    StoredAccount expired = *m_account;
    // The account stays stored with an empty token, which makes needsSignInAgain true.
    expired.token.clear();
    persist(expired);
}

void AccountModel::storeSnapshot(const ServiceStatus &status)
{
    const ClientIdentity &identity = m_client.identity();
    // The snapshot carries bundle id, version and channel, against which restoreSnapshot's
    // statusFor matches the identity at the next launch.
    const ServiceSnapshot snapshot{status, identity.bundleID, identity.version, identity.channel,
                                   QDateTime::currentDateTimeUtc()};
    m_defaults->setValue(m_storage.snapshotKey, snapshot.encode());
}

void AccountModel::refreshOnActivation()
{
    // Has no completion and no minimum interval; while a run for the same token is active, this
    // only joins it.
    checkIn(std::chrono::nanoseconds::zero());
}

QStringList AccountModel::describeState() const
{
    QStringList lines;
    lines << QStringLiteral("Device ID: ") + m_device.id;
    QString account = QStringLiteral("Account: ")
                      + (isSignedIn()         ? QStringLiteral("signed in")
                         : needsSignInAgain() ? QStringLiteral("session expired")
                                              : QStringLiteral("not signed in"));
    if (m_account)
        account += QStringLiteral(", ") + m_account->accountID.left(8);
    lines << account;
    QString release = QStringLiteral("Release: ");
    if (!m_status) {
        release += QStringLiteral("service never reached");
    } else {
        release += QStringLiteral("prerelease = ") + prereleaseText(m_status) + QStringLiteral(", production version ")
                   + m_status->productionVersion.value_or(QStringLiteral("none"));
        if (m_statusIsProvisional)
            release += QStringLiteral(" (provisional)");
    }
    lines << release;
    return lines;
}

void AccountModel::setLoopSleep(CheckInClock::Sleep sleep)
{
    // A null sleep restores the default. Each loop keeps its own copy, so the change applies from
    // the next restartCheckInLoop.
    m_loopSleep = sleep ? std::move(sleep) : CheckInClock::Sleep(&CheckInClock::sleepBootTime);
}

// A token is current when it is the account's token, or when the account has expired and this is
// the token that expired. For example, a deletion sent with token T still matches after a check-in
// expired T, but not after a new sign-in.
bool AccountModel::isCurrentSession(const QString &token) const
{
    if (!m_account)
        return false;
    if (m_account->token == token)
        return true;
    if (!m_account->token.isEmpty())
        return false;
    return m_expiredSessionToken && *m_expiredSessionToken == token;
}

void AccountModel::signOut()
{
    // Ignored while a sign-in or deletion is running.
    if (m_activity != Activity::idle || !m_account)
        return;
    const StoredAccount kept = *m_account;
    m_expiredSessionToken.reset();
    // A failed removal shows the storage notice; signing out goes on regardless.
    persist(std::nullopt);
    // The service session is revoked only for a real token and only when online; an expired
    // session has nothing left to end.
    if (!kept.token.isEmpty() && m_isOnline)
        revokeInBackground(kept.token);
}

void AccountModel::revokeInBackground(const QString &token)
{
    const QUuid id = QUuid::createUuid();
    QuorixCall *call = m_client.signOut(token);
    // A child of the model: the model going away cancels the revocation instead of waiting for it.
    call->setParent(this);
    // Keyed by a fresh UUID so that stop() can cancel every outstanding revocation and each
    // handler can remove its own entry.
    m_signOutTasks.emplace(id, call);
    connect(call, &QuorixCall::finished, this, [this, call, id] {
        // Any failure is dropped: the session is gone on this device either way.
        call->deleteLater();
        m_signOutTasks.erase(id);
    });
}

void AccountModel::deleteAccount()
{
    if (m_activity != Activity::idle || !m_account)
        return;
    const StoredAccount kept = *m_account;
    if (kept.token.isEmpty())
        return; // an expired session cannot delete the account
    // The activity blocks sign-in, sign-out and a second deletion until finishDeletion sets it
    // back to idle.
    setActivity(Activity::deleting);
    accountLogger().notice(QStringLiteral("Deleting account %1 at the user's request").arg(kept.accountID.left(8)));
    QuorixCall *call = m_client.deleteAccount(kept.token);
    call->setParent(this);
    connect(call, &QuorixCall::finished, this, [this, call, token = kept.token] {
        call->deleteLater();
        std::optional<QuorixError> failure = call->error();
        // A call that ended with neither an error nor a value is reported as a cancelled transport
        // failure.
        if (!failure && !call->value<QuorixClient::Empty>())
            failure = QuorixError::transport(QStringLiteral("cancelled"));
        finishDeletion(token, failure);
    });
}

void AccountModel::finishDeletion(const QString &token, const std::optional<QuorixError> &failure)
{
    // If the session changed while the request ran, for example through a new sign-in or a
    // sign-out, the answer changes nothing but the activity.
    if (isCurrentSession(token)) {
        if (!failure) {
            m_expiredSessionToken.reset();
            const bool removed = persist(std::nullopt);
            accountLogger().notice(QStringLiteral("Account deleted"));
            QString text = QStringLiteral("Your %1 account has been deleted.").arg(m_appName);
            if (!removed)
                text += QStringLiteral(" The saved sign-in could not be removed from this device. %1 will ignore it at launch.")
                            .arg(m_appName);
            showNotice(QStringLiteral("Account Deleted"), text);
        } else {
            accountLogger().error(QStringLiteral("The account deletion failed"), *failure);
            // A 401 means the session has ended, so the account is marked expired as a check-in
            // would mark it.
            if (failure->isStatus(401))
                handleExpiredSession(token);
            QString text = failure->errorDescription();
            // A flag still raised means an earlier save failed; since only one notice shows, its
            // advice is appended here.
            if (m_defaults->value(m_storage.suppressAccountRestoreKey).toBool())
                text += QStringLiteral("\n\n") + storageFailureNotice().text;
            showNotice(QStringLiteral("Could Not Delete Account"), text);
        }
    }
    setActivity(Activity::idle);
}

// The values of one web attempt. They live only in the attempt's callbacks, never in the model,
// and none of them is ever logged.
struct AccountModel::WebAttempt {
    // The token at the start of the attempt; any step that finds a different token ends the
    // attempt without adopting its result.
    std::optional<QString> startToken;
    // Sent at start and checked by parseCallback against the callback's value.
    QString state;
    // Only its SHA-256 hex digest is sent.
    QString nonce;
    // Only its SHA-256 base64url digest is sent at start; the raw value goes with the completion
    // call.
    QString verifier;
    QWindow *anchor = nullptr; // the caller keeps its window for the attempt
    // The sign-in serial from beginSignIn; a callback whose serial no longer matches is dropped.
    std::uint64_t serial = 0;
};

namespace {
const QString &signInFailedText()
{
    static const QString text = QStringLiteral("Apple sign-in could not be completed. Try again.");
    return text;
}
} // namespace

void AccountModel::adoptSignIn(const AccountSummary &summary, const QString &token, const QString &appleUserID)
{
    const StoredAccount account{summary.accountID, token, appleUserID, summary.email, summary.name};
    // The notice is cleared before persist, so a storage failure notice raised by the save stays
    // visible.
    setNotice(std::nullopt);
    persist(account); // a storage failure shows its own notice; the sign-in goes on
    // The reset comes after persist, so the expired token is no longer treated as current once the
    // new one is adopted.
    m_expiredSessionToken.reset();
    accountLogger().notice(QStringLiteral("Signed in: account %1").arg(summary.accountID.left(8)));
}

void AccountModel::signInOnTheWeb(QWindow *anchor, std::function<void()> done)
{
    // While busy, done is called at once and nothing starts.
    if (m_activity != Activity::idle) {
        if (done)
            done();
        return;
    }
    auto attempt = std::make_shared<WebAttempt>();
    attempt->startToken = currentToken();
    attempt->anchor = anchor;
    attempt->serial = beginSignIn();
    // Called exactly once, by endSignIn, whichever way the attempt ends.
    m_signInDone = std::move(done);
    setNotice(std::nullopt);
    attempt->state = QuorixToken::random();
    attempt->nonce = QuorixToken::random();
    attempt->verifier = QuorixToken::random();
    accountLogger().info(QStringLiteral("Web Sign in with Apple requested"));

    QuorixCall *call = m_client.startAppleSignIn(attempt->state, QuorixToken::sha256Hex(attempt->nonce),
                                                 QuorixToken::sha256Base64URL(attempt->verifier), m_device.id);
    call->setParent(this);
    m_signInCall = call;
    connect(call, &QuorixCall::finished, this, [this, call, attempt] {
        call->deleteLater();
        // Stale answers from a cancelled, timed-out or replaced attempt are dropped.
        if (!isSignInRunning(attempt->serial))
            return;
        if (const std::optional<QuorixLink> link = call->value<QuorixLink>())
            openWebSignIn(attempt, *link);
        else
            failWebSignIn(call->error().value_or(QuorixError::invalidResponse()), attempt);
    });
}

void AccountModel::openWebSignIn(std::shared_ptr<WebAttempt> attempt, const QuorixLink &authorizeLink)
{
    // The account changed while the link was being fetched, so the attempt ends quietly.
    if (currentToken() != attempt->startToken)
        return endSignIn();
    m_openBrowser(authorizeLink.url(), m_client.configuration().authCallbackScheme, attempt->anchor,
                  [guard = QPointer<AccountModel>(this), attempt](BrowserSession::Result result) {
                      if (!guard || !guard->isSignInRunning(attempt->serial))
                          return;
                      if (const SignInSessionError *error = std::get_if<SignInSessionError>(&result))
                          return guard->failWebSignIn(*error, attempt);
                      // The result is an error, no callback (the browser closed without
                      // returning), or a callback URL string.
                      const std::optional<QString> &callback = std::get<std::optional<QString>>(result);
                      if (!callback) {
                          accountLogger().info(QStringLiteral("Web Apple sign-in closed without returning"));
                          return guard->endSignIn();
                      }
                      guard->completeWebSignIn(attempt, *callback);
                  });
}

void AccountModel::completeWebSignIn(std::shared_ptr<WebAttempt> attempt, const QString &callback)
{
    if (currentToken() != attempt->startToken)
        return endSignIn();
    const QString scheme = m_client.configuration().authCallbackScheme;
    // parseCallback gives either an error (the callback is refused), a ticket, or neither, which
    // counts as a cancel.
    const AppleWebSignIn::CallbackResult parsed =
        AppleWebSignIn::parseCallback(callback, scheme, attempt->state);
    if (parsed.error) {
        accountLogger().warning(RefusedCallbackReport::warningText(callback));
        return failWebSignIn(*parsed.error, attempt);
    }
    if (!parsed.ticket) {
        accountLogger().info(QStringLiteral("Web Apple sign-in cancelled"));
        return endSignIn();
    }
    accountLogger().notice(QStringLiteral("Web Apple sign-in returned; asking the service for a session"));
    // The session token is made here and sent to the service, and becomes the account's token once
    // the service accepts it.
    const QString sessionToken = QuorixToken::random();
    QuorixCall *call = m_client.completeAppleSignIn(attempt->state, *parsed.ticket, attempt->verifier, sessionToken);
    call->setParent(this);
    m_signInCall = call;
    connect(call, &QuorixCall::finished, this, [this, call, attempt, sessionToken] {
        call->deleteLater();
        if (!isSignInRunning(attempt->serial))
            return;
        const std::optional<AppleWebSignInResult> result = call->value<AppleWebSignInResult>();
        if (!result)
            return failWebSignIn(call->error().value_or(QuorixError::invalidResponse()), attempt);
        // The account may have changed while the service answered; if so, the sign-in is not
        // adopted.
        if (currentToken() != attempt->startToken)
            return endSignIn();
        adoptSignIn(result->account, sessionToken, result->appleUserID);
        // The attempt stays running until the first check-in after adoption ends, so status and
        // summary are fresh when done runs.
        checkIn(std::chrono::nanoseconds::zero(), [guard = QPointer<AccountModel>(this), serial = attempt->serial](bool) {
            if (guard && guard->isSignInRunning(serial))
                guard->endSignIn();
        });
    });
}

template <typename Error>
void AccountModel::failWebSignIn(const Error &error, const std::shared_ptr<WebAttempt> &attempt)
{
    // A failure is shown only if the session is still the one the attempt began with; endSignIn
    // runs either way.
    if (currentToken() == attempt->startToken) {
        accountLogger().error(QStringLiteral("Web sign-in failed"), error);
        QString text = signInFailedText();
        // Transport errors show their own description; every other error gets the generic retry
        // text.
        if constexpr (std::is_same_v<Error, QuorixError>) {
            if (error.kind() == QuorixError::Kind::transport)
                text = error.errorDescription();
        }
        showNotice(QStringLiteral("Sign In Failed"), text);
    }
    endSignIn();
}

std::uint64_t AccountModel::beginSignIn()
{
    setActivity(Activity::signingIn);
    // The new serial identifies this attempt; endSignIn bumps it again, which invalidates every
    // callback still holding it.
    const std::uint64_t serial = ++m_signInSerial;
    // If the attempt is still running when the timeout fires, it is abandoned; a finished attempt
    // has a newer serial and is left alone.
    QTimer::singleShot(m_signInTimeout, this, [this, serial] {
        if (isSignInRunning(serial))
            abandonSignIn(QStringLiteral("Sign-in timed out"));
    });
    return serial;
}

bool AccountModel::isSignInRunning(std::uint64_t serial) const
{
    return serial == m_signInSerial && m_activity == Activity::signingIn;
}

void AccountModel::endSignIn()
{
    // The bump invalidates every pending callback of the attempt, the timeout included.
    ++m_signInSerial;
    m_signInCall = nullptr;
    m_pendingNonce.reset();
    m_pendingState.reset();
    m_nativeSignInGeneration.reset();
    setActivity(Activity::idle);
    if (std::function<void()> done = std::exchange(m_signInDone, {}))
        done();
}

void AccountModel::abandonSignIn(const QString &reason)
{
    accountLogger().info(reason);
    // Cancels the outstanding service call, if there is one, before the attempt ends.
    if (QuorixCall *call = m_signInCall)
        call->cancel();
    endSignIn();
}

void AccountModel::cancelSignIn()
{
    if (m_activity == Activity::signingIn)
        abandonSignIn(QStringLiteral("Sign-in cancelled"));
}

bool AccountModel::supportUploadsEnabled() const
{
    // Uploads are allowed while the status is unknown, and otherwise follow the service.
    return !m_status || m_status->diagnosticsEnabled;
}

QuorixCall *AccountModel::sendDiagnostics(const QString &archivePath, const QString &description,
                                          const QString &email, const std::optional<QString> &category)
{
    // Neither the description nor the address is logged.
    accountLogger().notice(QStringLiteral("Sending a diagnostic archive: device %1, signed in = %2, reply address given = %3")
                               .arg(m_device.shortID(), boolText(isSignedIn()), boolText(!email.isEmpty())));
    // An expired session's empty token is not sent.
    const std::optional<QString> token = isSignedIn() ? std::optional(m_account->token) : std::nullopt;
    QuorixCall *call = m_client.sendDiagnostics(archivePath, description, email, m_device, token, category);
    connect(call, &QuorixCall::finished, this, [call] {
        if (const std::optional<DiagnosticReceipt> receipt = call->value<DiagnosticReceipt>())
            accountLogger().notice(QStringLiteral("Diagnostic archive received by the service: reference ")
                                   + receipt->reference);
    });
    return call;
}

bool AccountModel::prepareAppleRequest(AppleIDRequest &request)
{
    // Only an idle, online model starts a native sign-in; false tells the caller nothing began.
    if (m_activity != Activity::idle || !m_isOnline)
        return false;
    beginSignIn();
    // The session generation at request time; completeAppleSignIn drops a result once the
    // generation has moved.
    m_nativeSignInGeneration = m_sessionGeneration;
    m_pendingNonce = QuorixToken::random();
    m_pendingState = QuorixToken::random();
    request.requestsFullName = true;
    request.requestsEmail = true;
    // Apple sees only the nonce's hash; the raw nonce goes to the service alone.
    request.nonceHash = QuorixToken::sha256Hex(*m_pendingNonce);
    request.state = *m_pendingState;
    accountLogger().info(QStringLiteral("Sign in with Apple requested"));
    return true;
}

void AccountModel::signInWithApple(QWindow *anchor, std::function<void()> done)
{
    accountLogger().info(QStringLiteral("Sign in with Apple pressed"));
    AppleIDRequest request;
    if (!prepareAppleRequest(request)) {
        accountLogger().info(QStringLiteral("Sign in with Apple not started: ")
                             + (m_isOnline ? QStringLiteral("busy") : QStringLiteral("offline")));
        if (done)
            done();
        return;
    }
    m_signInDone = std::move(done);
    // The serial captured here makes a late answer from a replaced or timed-out attempt a no-op.
    m_authorizeApple(request, anchor,
                     [guard = QPointer<AccountModel>(this), serial = m_signInSerial](NativeAppleSignIn::Result result) {
                         if (guard && guard->isSignInRunning(serial))
                             guard->completeAppleSignIn(result);
                     });
}

template <typename Error>
void AccountModel::failNativeSignIn(const Error &error)
{
    // A user cancel is only logged and shows no notice.
    if constexpr (std::is_same_v<Error, SignInSessionError>) {
        if (error.kind == SignInSessionError::Kind::cancelled) {
            accountLogger().info(QStringLiteral("Apple sign-in cancelled"));
            return;
        }
    }
    accountLogger().error(QStringLiteral("Sign-in failed"), error);
    if constexpr (std::is_same_v<Error, QuorixError>)
        showNotice(QStringLiteral("Sign In Failed"), error.errorDescription());
    else
        showNotice(QStringLiteral("Sign In Failed"), signInFailedText());
}

void AccountModel::completeAppleSignIn(const NativeAppleSignIn::Result &result, std::function<void()> done)
{
    // A result is accepted only during a native attempt; web attempts never set
    // m_nativeSignInGeneration, so a native result arriving during one is ignored.
    if (m_activity != Activity::signingIn || !m_nativeSignInGeneration) {
        if (done)
            done();
        return;
    }
    // A done given here replaces the one stored when the attempt started.
    if (done)
        m_signInDone = std::move(done);
    const std::uint64_t serial = m_signInSerial;
    const auto finish = [this] { endSignIn(); };
    const std::uint64_t generation = *m_nativeSignInGeneration;
    const std::optional<QString> tokenAtArrival = currentToken();
    setNotice(std::nullopt);
    // The session changed after the request was prepared, so the attempt ends without a notice.
    if (generation != m_sessionGeneration)
        return finish();
    // The session is current when both the generation and the token still match their values at
    // arrival; this is checked again when the service answers.
    const auto isCurrent = [this, generation, tokenAtArrival] {
        return m_sessionGeneration == generation && currentToken() == tokenAtArrival;
    };

    if (const SignInSessionError *error = std::get_if<SignInSessionError>(&result)) {
        if (isCurrent())
            failNativeSignIn(*error);
        return finish();
    }
    const AppleAuthorization &authorization = std::get<AppleAuthorization>(result);
    // The state must echo the pending one, and a nonce and an identity token must be present.
    if (!m_pendingNonce || authorization.state != m_pendingState || authorization.identityToken.isEmpty()) {
        accountLogger().error(QStringLiteral("Apple returned an authorization this app cannot use"));
        showNotice(QStringLiteral("Sign In Failed"), signInFailedText());
        return finish();
    }
    accountLogger().notice(QStringLiteral("Apple sign-in returned; asking the service for a session"));
    const QString sessionToken = QuorixToken::random();
    // The raw nonce goes to the service, whose hash was given to Apple; a missing full name is
    // sent as an empty string.
    QuorixCall *call = m_client.signIn(authorization.identityToken, *m_pendingNonce, sessionToken, m_device.id,
                                       authorization.fullName.value_or(QString()), authorization.authorizationCode);
    call->setParent(this);
    m_signInCall = call;
    connect(call, &QuorixCall::finished, this,
            [this, call, serial, isCurrent, finish, sessionToken, userID = authorization.userID] {
                call->deleteLater();
                if (!isSignInRunning(serial))
                    return; // cancelled or timed out
                // The session changed while the service was answering, so its answer is dropped.
                if (!isCurrent())
                    return finish(); // the session changed meanwhile: the answer is dropped
                const std::optional<AccountSummary> summary = call->value<AccountSummary>();
                if (!summary) {
                    failNativeSignIn(call->error().value_or(QuorixError::invalidResponse()));
                    return finish();
                }
                adoptSignIn(*summary, sessionToken, userID);
                checkIn(std::chrono::nanoseconds::zero(), [guard = QPointer<AccountModel>(this), serial](bool) {
                    if (guard && guard->isSignInRunning(serial))
                        guard->endSignIn();
                });
            });
}

void AccountModel::endNativeSignIn()
{
    endSignIn();
}

void AccountModel::verifyAppleCredential(std::function<void()> done)
{
    // Nothing is checked when offline, in a directly distributed build or without a live session;
    // done still runs.
    if (!m_isOnline || isDirectDistribution() || !isSignedIn()) {
        if (done)
            done();
        return;
    }
    const QString token = m_account->token;
    m_appleCredentialState(m_account->appleUserID, [guard = QPointer<AccountModel>(this), token,
                                                    done = std::move(done)](CredentialStateResult result) {
        const AppleCredentialState *state = std::get_if<AppleCredentialState>(&result);
        // Only a revoked answer for the same account and token that were asked about forgets the
        // account; any other answer or error leaves it as it is.
        if (guard && state && *state == AppleCredentialState::revoked && guard->m_account
            && guard->m_account->token == token) {
            accountLogger().notice(QStringLiteral("Apple reports the credential revoked; forgetting the account"));
            guard->m_expiredSessionToken.reset();
            guard->persist(std::nullopt);
            // The session ends on the service as well, as a sign-out would end it.
            if (guard->m_isOnline)
                guard->revokeInBackground(token);
        }
        if (done)
            done();
    });
}
