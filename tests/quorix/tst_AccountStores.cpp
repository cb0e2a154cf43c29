/*
 * Checks the account stores against a fake keychain and an in-memory store, and checks the
 * boot-time sleep that the check-in loop uses. Each keychain test builds a shared FakeKeychain and
 * hands its call table to a KeychainAccountStore. It then inspects the fake's items directly, so
 * what the store writes can be compared byte for byte. Saving an empty optional deletes the item,
 * and loading with no item yields a default Load that holds neither an account nor a failure.
 */
#include "AccountTestSupport.h"
#include "FakeKeychain.h"

#include "QuorixAccount/CheckInClock.h"
#include "QuorixAccount/InMemoryAccountStore.h"
#include "QuorixAccount/KeychainAccountStore.h"

#include <QElapsedTimer>
#include <QTest>

using namespace AccountTest;
using namespace std::chrono_literals;

class tst_AccountStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keychainRoundTrip();
    void undecodableItemIsIgnoredAndKept_data();
    void undecodableItemIsIgnoredAndKept();
    void keychainFailurePropagates();
    void storesShareByService();
    void inMemory();
    void bootTimeWait();
};

void tst_AccountStores::keychainRoundTrip()
{
    auto fake = std::make_shared<FakeKeychain>();
    KeychainAccountStore store(QStringLiteral("com.vornel.Pexora.account"), QStringLiteral("Account"),
                               FakeKeychain::callsOf(fake));
    QCOMPARE(store.load(), AccountStore::Load{});
    QCOMPARE(store.save(std::nullopt), std::nullopt); // nothing stored: still fine
    QCOMPARE(store.save(account()), std::nullopt);
    // The store keeps its one item under the fixed account name "session" inside the given
    // service. The label passed to the constructor becomes the item's label, and the data is the
    // account's own encoding.
    const std::optional<FakeKeychain::Item> item = fake->item(QStringLiteral("com.vornel.Pexora.account"), QStringLiteral("session"));
    QVERIFY(item);
    QCOMPARE(item->label, QStringLiteral("Account"));
    QCOMPARE(item->data, account().encode());
    QCOMPARE(store.load().account, std::optional(account()));
    QCOMPARE(store.save(std::nullopt), std::nullopt);
    QVERIFY(!fake->item(QStringLiteral("com.vornel.Pexora.account"), QStringLiteral("session")));
    QCOMPARE(store.load(), AccountStore::Load{});
}

void tst_AccountStores::undecodableItemIsIgnoredAndKept_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("not JSON") << QByteArray("\x01\x02garbage");
    QTest::newRow("keys missing") << QByteArray(R"({"token":"t"})");
}

void tst_AccountStores::undecodableItemIsIgnoredAndKept()
{
    QFETCH(QByteArray, data);
    LogCapture log;
    auto fake = std::make_shared<FakeKeychain>();
    // The item is planted before the store exists, so load has to read the bad bytes itself.
    fake->put(QStringLiteral("svc"), QStringLiteral("session"), QStringLiteral("Account"), data);
    KeychainAccountStore store(QStringLiteral("svc"), QStringLiteral("Account"), FakeKeychain::callsOf(fake));
    // A decode failure is not reported as a failure: load returns an empty Load, logs the message
    // once and leaves the item where it was instead of deleting it.
    QCOMPARE(store.load(), AccountStore::Load{});
    QVERIFY(log.contains(QStringLiteral("The stored account could not be decoded and is ignored")));
    QCOMPARE(fake->item(QStringLiteral("svc"), QStringLiteral("session"))->data, data);
}

void tst_AccountStores::keychainFailurePropagates()
{
    auto fake = std::make_shared<FakeKeychain>();
    // All three keychain operations fail, so save cannot fall back from update to add or the other
    // way round.
    fake->copyStatus = KeychainStatusCode::serviceFailure;
    fake->addStatus = KeychainStatusCode::serviceFailure;
    fake->updateStatus = KeychainStatusCode::serviceFailure;
    KeychainAccountStore store(QStringLiteral("svc"), QStringLiteral("Account"), FakeKeychain::callsOf(fake));
    QCOMPARE(store.load().failure, std::optional(KeychainFailure(KeychainStatusCode::serviceFailure)));
    // save returns the failure as an optional, so has_value means the write did not happen.
    QVERIFY(store.save(account()).has_value());
}

void tst_AccountStores::storesShareByService()
{
    auto fake = std::make_shared<FakeKeychain>();
    KeychainAccountStore a(QStringLiteral("one"), QStringLiteral("A"), FakeKeychain::callsOf(fake));
    // a and b differ only in label, and c differs only in service. Lookup goes by service alone,
    // so b sees a's account and c does not.
    KeychainAccountStore b(QStringLiteral("one"), QStringLiteral("B"), FakeKeychain::callsOf(fake));
    KeychainAccountStore c(QStringLiteral("two"), QStringLiteral("A"), FakeKeychain::callsOf(fake));
    QCOMPARE(a.save(account()), std::nullopt);
    QCOMPARE(b.load().account, std::optional(account()));
    QCOMPARE(c.load().account, std::nullopt);
}

void tst_AccountStores::inMemory()
{
    // load does not consume the account, so the second read below gets it again; only
    // save(std::nullopt) clears it.
    InMemoryAccountStore store(account());
    QCOMPARE(store.load().account, std::optional(account()));
    QCOMPARE(store.load().account, std::optional(account()));
    QCOMPARE(store.save(std::nullopt), std::nullopt);
    QCOMPARE(store.load(), AccountStore::Load{});
}

void tst_AccountStores::bootTimeWait()
{
    // The loop's real wait: it ends after its delay on the boot-time clock, and a destroyed wait
    // never wakes.
    const std::chrono::nanoseconds before = CheckInClock::bootTime();
    bool woke = false;
    auto wait = CheckInClock::sleepBootTime(50ms, [&] { woke = true; });
    bool cancelledWoke = false;
    auto cancelled = CheckInClock::sleepBootTime(10ms, [&] { cancelledWoke = true; });
    // Resetting the handle cancels the wait, and its callback must then never run.
    cancelled.reset();
    QTRY_VERIFY_WITH_TIMEOUT(woke, 10000);
    QVERIFY(CheckInClock::bootTime() - before >= 50ms);
    // By now the 10 ms deadline is long past. Spinning the event loop a while longer gives any
    // wake that was still queued a chance to be delivered.
    QTest::qWait(30);
    QVERIFY(!cancelledWoke);
}

QTEST_GUILESS_MAIN(tst_AccountStores)
#include "tst_AccountStores.moc"
