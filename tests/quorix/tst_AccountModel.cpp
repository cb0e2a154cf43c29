/*
 * Exercises the account model against test doubles. These are a transport whose requests the test
 * answers by hand, a recording store that can be told to fail loads or saves, a manual clock and
 * sleeper for the check-in loop, and defaults in an INI file under a temporary directory. Each
 * test builds a Rig, optionally seeded with a stored account, and calls make(), after which the
 * launch restore has already happened. It then drives check-ins, persists and connectivity changes
 * while checking the model's state, the store's saves, the on-disk restore-suppression flag and
 * the log. Answers are built from one fixed status text, so decoding that text gives the status a
 * check-in is expected to produce.
 */
#include "AccountTestSupport.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixAccount/InMemoryAccountStore.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixDevice/NetworkConnectivity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace AccountTest;
using namespace std::chrono_literals;

namespace {

// Ceiling in milliseconds for every wait on the transport or on a callback.
constexpr int kWait = 10000;
// Kept without a closing brace so answer() and knownStatus() can append keys before closing the
// object.
const QByteArray kStatusJson = R"({"productionVersion":"1.3","minimumVersion":"1.0","isPrerelease":false,)"
                               R"("isDeprecated":false,"accountConfigured":true,"diagnosticsEnabled":true)";

QByteArray answer(const QByteArray &session, const QByteArray &accountJson = {})
{
    // mid(1) drops the leading brace, which is then put back; for example answer("none") gives the
    // status fields followed by "session":"none" and a closing brace.
    QByteArray body = "{" + kStatusJson.mid(1) + R"(,"session":")" + session + "\"";
    // The account key is added only when a summary is given, so answer("expired") has none.
    if (!accountJson.isEmpty())
        body += R"(,"account":)" + accountJson;
    return body + "}";
}

ServiceStatus knownStatus()
{
    // Decodes exactly the fields every answer() carries, so a status taken from a check-in
    // compares equal to it.
    return *ServiceStatus::decode("{" + kStatusJson.mid(1) + "}");
}

} // namespace

// Each private slot is one test, and each _data slot feeds QFETCH rows to the slot of the same
// name.
class tst_AccountModel : public QObject
{
    Q_OBJECT

private:
    // One model on fresh doubles.
    struct Rig : ModelDoubles {
        // The model reads time from this clock; tests move time forward by adding to now.
        ManualClock clock;
        // Records each sleep the loop asks for and resumes it only on wakeLatest, so back-off
        // lengths are read without real waiting.
        ManualSleep sleep;
        // Built by make() rather than the constructor, so a test can set defaults or store flags
        // first.
        std::unique_ptr<AccountModel> model;

        // The optional account seeds the recording store before any model exists.
        explicit Rig(std::optional<StoredAccount> stored = std::nullopt) : ModelDoubles(std::move(stored)) {}
        // An empty connectivity means no monitor, which defaultsAndDerivedFlags shows reads as
        // always online; calling make again replaces the model.
        AccountModel &make(const ClientIdentity &id = identity(), std::shared_ptr<NetworkConnectivity> connectivity = {})
        {
            AccountModel::Options options;
            options.device = device();
            options.connectivity = std::move(connectivity);
            options.appName = QStringLiteral("Pexora");
            options.clock = clock.reader();
            options.loopSleep = sleep.sleeper();
            // The "Pexora" prefix is why the tests read "Pexora.suppressAccountRestore" and
            // "Pexora.serviceSnapshot" from the defaults.
            model = std::make_unique<AccountModel>(client(transport, id), store, defaults,
                                                   AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
            return *model;
        }
        // Whether the flag is on disk, as a fresh process would read it.
        bool flagOnDisk() const
        {
            QSettings fresh(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
            return fresh.value(QStringLiteral("Pexora.suppressAccountRestore")).toBool();
        }
        // Starts a check-in, answers it as request number `n` and gives its result (none when
        // either never came).
        std::optional<bool> checkInAnswered(size_t n, int status, const QByteArray &body)
        {
            // Held by shared pointer so a callback that fires after this helper returned on a
            // timeout still writes to live memory.
            auto result = std::make_shared<std::optional<bool>>();
            model->checkIn(0ns, [result](bool ok) { *result = ok; });
            // n counts every request the transport has seen, so a test's second check-in passes 2.
            if (!QTest::qWaitFor([&] { return transport->requests.size() >= n; }, kWait))
                return std::nullopt;
            transport->reply(status, body);
            if (!QTest::qWaitFor([&] { return result->has_value(); }, kWait))
                return std::nullopt;
            return *result;
        }
    };

private Q_SLOTS:
    void launchRestore_data();
    void launchRestore();
    void loadFailureNotice_data();
    void loadFailureNotice();
    void noKeychainService_data();
    void noKeychainService();
    void generationRule_data();
    void generationRule();
    void failedSaveKeepsFlagUntilLatestSave();
    void snapshotRestore_data();
    void snapshotRestore();
    void snapshotWrittenAfterCheckIn();
    void concurrentCheckInsShareOneRequest();
    void joinerOfAnotherSessionChecksInAgain();
    void staleAnswerDropped();
    void expiredSessionKeepsAccountWithoutToken_data();
    void expiredSessionKeepsAccountWithoutToken();
    void signedOutCheckInIgnoresSession();
    void unchangedSummaryWritesNothing();
    void minimumInterval();
    void loopBacksOff();
    void connectivityRestartsLoop();
    void noServiceFailsAtOnce();
    void defaultsAndDerivedFlags();
};

void tst_AccountModel::launchRestore_data()
{
    // suppress sets the restore-suppression flag before launch; signedIn is the expected outcome.
    QTest::addColumn<bool>("suppress");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("restored") << false << true;
    QTest::newRow("suppressed: removed, not restored") << true << false;
}

// With the flag unset the stored account is restored; with it set the stored item is removed
// instead. Either way the flag is cleared on disk and no notice is shown.
void tst_AccountModel::launchRestore()
{
    QFETCH(bool, suppress);
    QFETCH(bool, signedIn);
    LogCapture log;
    Rig rig(account());
    if (suppress) {
        rig.defaults->setValue(QStringLiteral("Pexora.suppressAccountRestore"), true);
        rig.defaults->sync();
    }
    AccountModel &model = rig.make();
    QCOMPARE(model.isSignedIn(), signedIn);
    QCOMPARE(rig.store->stored.has_value(), signedIn);
    QCOMPARE(rig.flagOnDisk(), false);
    QVERIFY(!model.notice());
    // The log shows the device ID cut to eight characters, so device-identifier-1 becomes
    // device-i, and prerelease is unknown because no status has been fetched.
    QVERIFY2(log.contains(QStringLiteral("Account state at launch: device device-i, signed in = %1, session expired = "
                                         "false, prerelease = unknown")
                              .arg(signedIn ? QStringLiteral("true") : QStringLiteral("false"))),
             qPrintable(log.lines().join(u'\n')));
}

void tst_AccountModel::loadFailureNotice_data()
{
    QTest::addColumn<KeychainStatus>("status");
    QTest::newRow("service failure") << KeychainStatusCode::serviceFailure;
    // An account that was found but stays locked (or the keyring stopped answering while reading it).
    QTest::newRow("no usable keychain") << KeychainStatusCode::noUsableKeychain;
}

// A failed load leaves the model signed out and deletes nothing. It shows the read-failure notice,
// logs the keychain status code, and still reports the keychain as usable.
void tst_AccountModel::loadFailureNotice()
{
    QFETCH(KeychainStatus, status);
    LogCapture log;
    Rig rig(account());
    rig.store->failLoad = true;
    rig.store->failStatus = status;
    AccountModel &model = rig.make();
    QVERIFY(!model.account());
    QVERIFY(rig.store->saves.empty()); // the unreadable item is left for the next launch
    const AccountModel::Notice expected{
        QStringLiteral("Account Could Not Be Read"),
        QStringLiteral("The saved account could not be read on this device. Pexora will try again at the next launch.")};
    QCOMPARE(model.notice(), expected);
    QCOMPARE(model.keychainState(), AccountModel::KeychainState::usable);
    QVERIFY(log.contains(QStringLiteral("The stored account could not be loaded Keychain OSStatus=%1").arg(status)));
    // A later successful save clears only its own storage-failure notice.
    QVERIFY(model.persist(account()));
    QCOMPARE(model.notice(), expected);
}

void tst_AccountModel::noKeychainService_data()
{
    QTest::addColumn<KeychainStatus>("status");
    QTest::addColumn<AccountModel::KeychainState>("state");
    QTest::addColumn<bool>("suppress");
    // No keyring service at all; a keyring given up for the run before any account was seen in
    // it (it did not answer, or stayed locked): nothing was read, and none is known to be stored.
    const std::pair<const char *, std::pair<KeychainStatus, AccountModel::KeychainState>> cases[] = {
        {"no keychain service", {KeychainStatusCode::noKeychainService, AccountModel::KeychainState::missing}},
        {"keyring did not answer", {KeychainStatusCode::keychainNotAnswering, AccountModel::KeychainState::notAnswering}},
        {"keyring stayed locked", {KeychainStatusCode::keychainLocked, AccountModel::KeychainState::locked}},
    };
    // Each failure kind gets two rows, one with the suppression flag set, to show the flag changes
    // nothing when no item can be read.
    for (const auto &[name, expected] : cases) {
        QTest::addRow("%s, launch", name) << expected.first << expected.second << false;
        // An earlier run's sign-in was never saved: there is nothing to remove either.
        QTest::addRow("%s, launch after a failed save", name) << expected.first << expected.second << true;
    }
}

// Both load and save fail, so the model starts with nothing read and every persist fails until
// failSave is cleared.
void tst_AccountModel::noKeychainService()
{
    QFETCH(KeychainStatus, status);
    QFETCH(AccountModel::KeychainState, state);
    QFETCH(bool, suppress);
    LogCapture log;
    Rig rig;
    rig.store->failLoad = true;
    rig.store->failSave = true;
    rig.store->failStatus = status;
    if (suppress) {
        rig.defaults->setValue(QStringLiteral("Pexora.suppressAccountRestore"), true);
        rig.defaults->sync();
    }
    AccountModel &model = rig.make();
    // The spy is made after make(), so the state set at launch is not counted; only the change on
    // the later successful save is.
    QSignalSpy missingChanged(&model, &AccountModel::keychainStateChanged);

    // Nothing was ever saved, so nothing claims an account could not be read; the model says why
    // none can be kept.
    QVERIFY(!model.account());
    QCOMPARE(model.notice(), std::nullopt);
    QCOMPARE(model.keychainState(), state);
    // keychainMissing is true only for the missing state, not for a keyring that did not answer or
    // stayed locked.
    QCOMPARE(model.keychainMissing(), state == AccountModel::KeychainState::missing);

    // A sign-in in this run is kept in memory; the failed save is told as any failed save.
    QVERIFY(!model.persist(account()));
    QCOMPARE(model.account(), std::optional<StoredAccount>(account()));
    QCOMPARE(model.notice(), AccountModel::storageFailureNotice());
    QCOMPARE(model.keychainState(), state);
    // A failed save leaves the keychain state unchanged, so no change signal is emitted.
    QCOMPARE(missingChanged.size(), 0);

    // A keychain that turns up takes the next save, and the line goes.
    rig.store->failSave = false;
    QVERIFY(model.persist(account()));
    QCOMPARE(model.keychainState(), AccountModel::KeychainState::usable);
    QCOMPARE(missingChanged.size(), 1);
    QCOMPARE(model.notice(), std::nullopt);
}

void tst_AccountModel::generationRule_data()
{
    QTest::addColumn<std::optional<StoredAccount>>("from");
    QTest::addColumn<std::optional<StoredAccount>>("to");
    QTest::addColumn<int>("step");
    StoredAccount otherMail = account();
    otherMail.email = QStringLiteral("b@example.com");
    QTest::newRow("e-mail only") << std::optional(account()) << std::optional(otherMail) << 0;
    // Same account ID as account() with the new token t2, so only the token changes.
    QTest::newRow("new token") << std::optional(account()) << std::optional(account(QStringLiteral("acc-12345678-x"), QStringLiteral("t2"))) << 1;
    QTest::newRow("other account") << std::optional(account()) << std::optional(account(QStringLiteral("acc-2"))) << 1;
    QTest::newRow("sign-in") << std::optional<StoredAccount>() << std::optional(account()) << 1;
    QTest::newRow("sign-out") << std::optional(account()) << std::optional<StoredAccount>() << 1;
    QTest::newRow("none to none") << std::optional<StoredAccount>() << std::optional<StoredAccount>() << 0;
}

void tst_AccountModel::generationRule()
{
    QFETCH(std::optional<StoredAccount>, from);
    QFETCH(std::optional<StoredAccount>, to);
    QFETCH(int, step);
    Rig rig(from);
    AccountModel &model = rig.make();
    // Read after make(), so the launch restore is not part of the step measured.
    const std::uint64_t before = model.sessionGeneration();
    QVERIFY(model.persist(to));
    QCOMPARE(model.sessionGeneration(), before + static_cast<std::uint64_t>(step));
    QCOMPARE(model.account(), to);
}

// A failed save still updates memory and writes the suppression flag to disk, so a later launch
// removes the stored item, which may no longer match, instead of restoring it. The next successful
// save clears both the flag and the notice.
void tst_AccountModel::failedSaveKeepsFlagUntilLatestSave()
{
    LogCapture log;
    Rig rig;
    AccountModel &model = rig.make();
    rig.store->failSave = true;
    const StoredAccount first = account();
    QVERIFY(!model.persist(first));
    QCOMPARE(model.account(), first); // in memory even so
    QVERIFY(rig.flagOnDisk());
    QCOMPARE(model.notice(), AccountModel::storageFailureNotice());
    QVERIFY(log.contains(QStringLiteral("The stored account could not be updated; restoration is disabled")));

    // A fresh launch now removes the stored item instead of restoring it.
    {
        // A second Rig with its own directory plays a fresh launch that finds the flag set and an
        // item stored.
        Rig relaunch;
        relaunch.defaults->setValue(QStringLiteral("Pexora.suppressAccountRestore"), true);
        relaunch.store->stored = first;
        AccountModel &next = relaunch.make();
        QVERIFY(!next.account());
        QVERIFY(!relaunch.store->stored);
    }

    rig.store->failSave = false;
    StoredAccount second = first;
    second.name = QStringLiteral("Ann B");
    QVERIFY(model.persist(second));
    QVERIFY(!rig.flagOnDisk());
    QVERIFY(!model.notice());
    // Failed saves are recorded too: the failed first and the successful second, and the store now
    // holds the second.
    QCOMPARE(rig.store->saves.size(), size_t(2));
    QCOMPARE(rig.store->saves.back(), std::optional(second));
    QCOMPARE(rig.store->stored, std::optional(second));
}

void tst_AccountModel::snapshotRestore_data()
{
    QTest::addColumn<ClientIdentity>("writer");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("provisional");
    QTest::newRow("same version") << identity() << true << false;
    QTest::newRow("another version") << identity(QStringLiteral("1.2")) << true << true;
    QTest::newRow("another bundle") << identity(QStringLiteral("1.3"), QStringLiteral("com.other")) << false << false;
    QTest::newRow("another channel") << identity(QStringLiteral("1.3"), QStringLiteral("com.vornel.Pexora"),
                                                 QStringLiteral("app-store"))
                                     << false << false;
}

void tst_AccountModel::snapshotRestore()
{
    QFETCH(ClientIdentity, writer);
    QFETCH(bool, present);
    QFETCH(bool, provisional);
    Rig rig;
    ServiceStatus stored = knownStatus();
    stored.isPrerelease = true; // 1.3 against production 1.3 is no prerelease once rederived
    const ServiceSnapshot snapshot{stored, writer.bundleID, writer.version, writer.channel, QDateTime::currentDateTimeUtc()};
    rig.defaults->setValue(QStringLiteral("Pexora.serviceSnapshot"), snapshot.encode());
    AccountModel &model = rig.make();
    QCOMPARE(model.status().has_value(), present);
    QCOMPARE(model.statusIsProvisional(), provisional);
    if (present)
        QCOMPARE(*model.status(), provisional ? stored.rederived(QStringLiteral("1.3")) : stored);
}

// A successful check-in writes a snapshot to the defaults. Copied into a fresh Rig, it reads back
// as a final status equal to knownStatus, and its JSON carries the app version, channel, status
// object and check time.
void tst_AccountModel::snapshotWrittenAfterCheckIn()
{
    Rig rig;
    AccountModel &model = rig.make();
    QSignalSpy done(&model, &AccountModel::statusChanged);
    model.checkIn(0ns);
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(1), kWait);
    // answer("none") carries the same fields as knownStatus, so the decoded status must equal it.
    rig.transport->reply(200, answer("none"));
    QVERIFY(done.wait(kWait));
    // A second launch reads it back as final.
    Rig next;
    next.defaults->setValue(QStringLiteral("Pexora.serviceSnapshot"),
                            rig.defaults->value(QStringLiteral("Pexora.serviceSnapshot")));
    AccountModel &again = next.make();
    QCOMPARE(again.status(), std::optional(knownStatus()));
    QVERIFY(!again.statusIsProvisional());
    const QJsonObject json =
        QJsonDocument::fromJson(rig.defaults->value(QStringLiteral("Pexora.serviceSnapshot")).toByteArray()).object();
    QCOMPARE(json.value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.3"));
    QCOMPARE(json.value(QStringLiteral("channel")).toString(), QStringLiteral("direct"));
    QVERIFY(json.value(QStringLiteral("status")).isObject());
    // Seconds since 2001: a recent date is well above 7e8.
    QVERIFY(json.value(QStringLiteral("checkedAt")).toDouble() > 7e8);
}

// A second check-in started while one is in flight joins it: one request goes out, and both
// callbacks get its result in call order.
void tst_AccountModel::concurrentCheckInsShareOneRequest()
{
    Rig rig(account());
    AccountModel &model = rig.make();
    QList<bool> results;
    model.checkIn(0ns, [&](bool ok) { results << ok; });
    model.checkIn(0ns, [&](bool ok) { results << ok; });
    // Already true right after checkIn is called, before the request has been seen by the
    // transport.
    QVERIFY(model.isCheckingIn());
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(1), kWait);
    rig.transport->reply(200, answer("valid"));
    QTRY_COMPARE_WITH_TIMEOUT(results, (QList<bool>{true, true}), kWait);
    QCOMPARE(rig.transport->requests.size(), size_t(1));
    QVERIFY(!model.isCheckingIn());
}

// A check-in that joins a request sent for another session does not take its answer. The first
// callback gets false because a sign-in happened mid-request, and the joiner's check-in is sent
// again with the new bearer.
void tst_AccountModel::joinerOfAnotherSessionChecksInAgain()
{
    Rig rig;
    AccountModel &model = rig.make();
    QList<bool> results;
    model.checkIn(0ns, [&](bool ok) { results << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(1), kWait);
    QVERIFY(model.persist(account())); // a sign-in while the signed-out check-in runs
    model.checkIn(0ns, [&](bool ok) { results << ok; });
    // The second request appears only after this answer arrives, so the retry waits for the first
    // exchange to end.
    rig.transport->reply(200, answer("none"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(2), kWait);
    QCOMPARE(results, QList<bool>{false}); // the first answer raced with the sign-in
    QCOMPARE(rig.transport->requests[1].header("Authorization"), std::optional<QByteArray>("Bearer token-1"));
    QVERIFY(!rig.transport->requests[0].hasHeader("Authorization"));
    rig.transport->reply(200, answer("valid"));
    QTRY_COMPARE_WITH_TIMEOUT(results, (QList<bool>{false, true}), kWait);
}

// An answer that arrives after a sign-out is dropped: the callback gets false, no status is taken
// and no snapshot is written.
void tst_AccountModel::staleAnswerDropped()
{
    Rig rig(account());
    AccountModel &model = rig.make();
    std::optional<bool> result;
    model.checkIn(0ns, [&](bool ok) { result = ok; });
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(1), kWait);
    QVERIFY(model.persist(std::nullopt)); // signed out meanwhile
    rig.transport->reply(200, answer("expired"));
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWait);
    QCOMPARE(*result, false);
    QVERIFY(!model.status());
    QVERIFY(!model.account());
    QVERIFY(!rig.defaults->contains(QStringLiteral("Pexora.serviceSnapshot")));
}

void tst_AccountModel::expiredSessionKeepsAccountWithoutToken_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::newRow("expired") << QByteArray("expired");
    QTest::newRow("revoked") << QByteArray("revoked");
}

// An expired or revoked session keeps the account with an empty token, in memory and in the store,
// and remembers the old token as expiredSessionToken. The next check-in then goes out without
// authorization.
void tst_AccountModel::expiredSessionKeepsAccountWithoutToken()
{
    QFETCH(QByteArray, session);
    LogCapture log;
    Rig rig(account());
    AccountModel &model = rig.make();
    // The check-in itself counts as a success; only the session state changes.
    QCOMPARE(rig.checkInAnswered(1, 200, answer(session)), std::optional(true));
    QCOMPARE(rig.transport->requests[0].header("Authorization"), std::optional<QByteArray>("Bearer token-1"));
    QVERIFY(model.account());
    QCOMPARE(model.account()->token, QString());
    QCOMPARE(model.account()->email, QStringLiteral("a@example.com"));
    QVERIFY(model.needsSignInAgain());
    QCOMPARE(model.expiredSessionToken(), std::optional<QString>(QStringLiteral("token-1")));
    QCOMPARE(rig.store->stored->token, QString());
    // The account ID is cut to eight characters in the log: acc-12345678-x becomes acc-1234.
    QVERIFY(log.contains(QStringLiteral("The session for account acc-1234 expired")));
    // Index 1 of describeState is the account entry, as defaultsAndDerivedFlags also shows.
    QCOMPARE(model.describeState().value(1), QStringLiteral("Account: session expired, acc-1234"));

    model.checkIn(0ns);
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(2), kWait);
    QVERIFY(!rig.transport->requests[1].hasHeader("Authorization"));
}

// Without a stored account, a valid session and account summary in the answer are ignored: the
// status is taken, but nothing is saved or signed in.
void tst_AccountModel::signedOutCheckInIgnoresSession()
{
    Rig rig;
    AccountModel &model = rig.make();
    QCOMPARE(rig.checkInAnswered(1, 200, answer("valid", R"({"accountID":"acc-9","email":"x@example.com","name":"X"})")),
             std::optional(true));
    QCOMPARE(model.status(), std::optional(knownStatus()));
    QVERIFY(!model.account());
    QVERIFY(rig.store->saves.empty());
    // True once a status is known; defaultsAndDerivedFlags shows it false while no status has been
    // fetched.
    QVERIFY(model.isProductionRelease());
}

void tst_AccountModel::unchangedSummaryWritesNothing()
{
    Rig rig(account());
    AccountModel &model = rig.make();
    QCOMPARE(rig.checkInAnswered(1, 200, answer("valid", R"({"accountID":"acc-12345678-x","email":"a@example.com","name":"Ann"})")),
             std::optional(true));
    // A summary equal to the stored account causes no save at all.
    QVERIFY(rig.store->saves.empty());

    // A changed name is taken over and saved, without a new session generation.
    const std::uint64_t generation = model.sessionGeneration();
    QCOMPARE(rig.checkInAnswered(2, 200, answer("valid", R"({"accountID":"acc-12345678-x","email":"a@example.com","name":"Ann B"})")),
             std::optional(true));
    QCOMPARE(rig.store->saves.size(), size_t(1));
    QCOMPARE(model.account()->name, QStringLiteral("Ann B"));
    QCOMPARE(model.sessionGeneration(), generation);
}

// After a failed check-in, one asked 30 s later with a 60 s minimum is refused at once without a
// request, while a zero minimum goes ahead.
void tst_AccountModel::minimumInterval()
{
    LogCapture log;
    Rig rig;
    AccountModel &model = rig.make();
    // A 500 reply is a failure that keeps the cached state, and its end time is what the later 30
    // s is measured from.
    QCOMPARE(rig.checkInAnswered(1, 500, "{}"), std::optional(false));
    QVERIFY(log.contains(QStringLiteral("Check-in unavailable; cached account state retained")));

    rig.clock.now += 30s;
    std::optional<bool> result;
    model.checkIn(60s, [&](bool ok) { result = ok; });
    // Compared without any wait, so the refusal's callback runs before checkIn returns.
    QCOMPARE(result, std::optional(false));
    QVERIFY(log.contains(QStringLiteral("Check-in skipped: the last one ended 30s ago")));
    model.checkIn(0ns);
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(2), kWait);
}

// Each failed loop turn sleeps twice as long as the last, capped at 60 minutes: 5, 10, 20, 40,
// then 80 capped to 60, and 60 again. A success sleeps 24 × 60 minutes and resets the count, so
// the next failure sleeps 5 again.
void tst_AccountModel::loopBacksOff()
{
    Rig rig;
    AccountModel &model = rig.make();
    model.start();
    model.start(); // once only
    for (int failure = 1; failure <= 6; ++failure) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(failure), kWait);
        rig.transport->reply(503);
        // Waiting for the sleep entry shows the loop reached its back-off before the test wakes
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.sleep.entries.size(), size_t(failure), kWait);
        rig.sleep.wakeLatest();
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(7), kWait);
    rig.transport->reply(200, answer("none"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sleep.entries.size(), size_t(7), kWait);
    QCOMPARE(rig.sleep.minutes(), (QList<qint64>{5, 10, 20, 40, 60, 60, 24 * 60}));
    // After a success the count starts over.
    rig.sleep.wakeLatest();
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(8), kWait);
    rig.transport->reply(503);
    QTRY_COMPARE_WITH_TIMEOUT(rig.sleep.entries.size(), size_t(8), kWait);
    QCOMPARE(rig.sleep.minutes().constLast(), 5);
}

// With a scripted path monitor, the loop runs only while online. A turn that finds the model
// offline sends nothing; going online starts a new loop that checks in at once, and going offline
// cancels a request in flight, which then reports false.
void tst_AccountModel::connectivityRestartsLoop()
{
    Rig rig;
    // The test feeds path updates to the monitor through this shared line with send().
    auto line = std::make_shared<ScriptedPathMonitor::Line>();
    auto connectivity = std::make_shared<NetworkConnectivity>(
        [line] { return std::make_unique<ScriptedPathMonitor>(line); });
    AccountModel &model = rig.make(identity(), connectivity);
    // Until the monitor reports a path, the model counts as offline.
    QVERIFY(!model.isOnline());
    model.start();
    QTest::qWait(50); // a loop turn that finds the model offline ends without a request
    QVERIFY(rig.transport->requests.empty());

    QSignalSpy online(&model, &AccountModel::isOnlineChanged);
    send(line, true);
    QVERIFY(online.wait(kWait));
    QVERIFY(model.isOnline());
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(1), kWait);
    rig.transport->reply(200, answer("none"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.sleep.entries.size(), size_t(1), kWait);

    // Offline while waiting, then the wait ends: the loop ends without a request.
    send(line, false);
    QVERIFY(online.wait(kWait));
    rig.sleep.wakeLatest();
    QTest::qWait(50);
    QCOMPARE(rig.transport->requests.size(), size_t(1));

    // Back online: a new loop checks in at once.
    send(line, true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->requests.size(), size_t(2), kWait);

    // Going offline cancels the request in flight.
    std::optional<bool> result;
    model.checkIn(0ns, [&](bool ok) { result = ok; });
    send(line, false);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), kWait);
    QCOMPARE(*result, false);
    model.stop();
    // After stop no check-in loop remains.
    QVERIFY(!model.hasCheckInLoop());
}

void tst_AccountModel::noServiceFailsAtOnce()
{
    // The default build has no service: a check-in fails as unavailable without sending.
    Rig rig;
    AccountModel::Options options;
    options.device = device();
    options.appName = QStringLiteral("Pexora");
    // The empty base URL is what leaves the service unconfigured here.
    AccountModel model(client(rig.transport, identity(), QUrl()), std::make_shared<InMemoryAccountStore>(), rig.defaults,
                       AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
    QVERIFY(!model.isServiceConfigured());
    std::optional<bool> result;
    model.checkIn(0ns, [&](bool ok) { result = ok; });
    // A shorter wait, since the failure comes without any network round trip.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 2000);
    QCOMPARE(*result, false);
    QVERIFY(rig.transport->requests.empty());
}

// A stored account with an empty token reads as not signed in but needing sign-in again. With no
// status fetched, the release is not production and describeState says the service was never
// reached.
void tst_AccountModel::defaultsAndDerivedFlags()
{
    Rig rig(account(QStringLiteral("acc-1"), QString()));
    AccountModel &model = rig.make();
    QVERIFY(model.isOnline()); // no monitor: always online
    QVERIFY(!model.isSignedIn());
    QVERIFY(model.needsSignInAgain());
    QVERIFY(!model.isBusy());
    QVERIFY(model.isDirectDistribution());
    QVERIFY(!model.isProductionRelease());
    QCOMPARE(model.describeState(),
             (QStringList{QStringLiteral("Device ID: device-identifier-1"), QStringLiteral("Account: session expired, acc-1"),
                          QStringLiteral("Release: service never reached")}));
    QCOMPARE(AccountModel::defaultAppName(), QStringLiteral("this app"));
    // Keys are the prefix joined by a dot to a fixed suffix.
    QCOMPARE(AccountModel::Storage::withPrefix(QStringLiteral("Pexora")).snapshotKey, QStringLiteral("Pexora.serviceSnapshot"));
    QCOMPARE(AccountModel::KeychainServices::withPrefix(QStringLiteral("com.vornel.Pexora")).account,
             QStringLiteral("com.vornel.Pexora.account"));

    // The direct build takes the Apple credential as valid without asking.
    std::optional<AccountModel::CredentialStateResult> state;
    // appleCredentialState() returns a callable, invoked here at once with a user ID and a result
    // handler.
    model.appleCredentialState()(QStringLiteral("apple-1"), [&](AccountModel::CredentialStateResult r) { state = r; });
    QTRY_VERIFY_WITH_TIMEOUT(state.has_value(), kWait);
    QCOMPARE(std::get<AppleCredentialState>(*state), AppleCredentialState::authorized);
    // The native authoriser of this system reports itself unavailable.
    std::optional<NativeAppleSignIn::Result> native;
    // authorizeApple() likewise returns a callable taking the request, a parent window (null here)
    // and a result handler.
    model.authorizeApple()(AppleIDRequest{}, nullptr, [&](NativeAppleSignIn::Result r) { native = r; });
    QTRY_VERIFY_WITH_TIMEOUT(native.has_value(), kWait);
    QCOMPARE(std::get<SignInSessionError>(*native).kind, SignInSessionError::Kind::unavailable);
    // No browser session is installed yet: opening fails instead of hanging.
    std::optional<BrowserSession::Result> browser;
    model.openBrowser()(QUrl(QStringLiteral("https://example.invalid")), QStringLiteral("com.vornel.pexora"), nullptr,
                        [&](BrowserSession::Result r) { browser = r; });
    QTRY_VERIFY_WITH_TIMEOUT(browser.has_value(), kWait);
    QCOMPARE(std::get<SignInSessionError>(*browser).kind, SignInSessionError::Kind::invalidResponse);
}

QTEST_GUILESS_MAIN(tst_AccountModel)
#include "tst_AccountModel.moc"
