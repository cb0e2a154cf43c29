/*
 * Tests the account model's sign-out and account deletion: what reaches the service, what stays on
 * the device and which notice the model shows. Most tests use a Rig built on ModelDoubles, whose
 * held transport records each request and sends no answer until the test calls reply, so the test
 * decides when answers arrive and what changes first. One test instead runs the real
 * NetworkTransport against the fake HTTPS service to cover 401 and 407 answers. Assertions cover
 * method, path and bearer header, the model's account, activity and notice, the store, pending
 * sign-out tasks, and that the token never appears in the log.
 */
#include "AccountTestSupport.h"
#include "QuorixFakeService.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/QuorixError.h"
#include "QuorixTransport/NetworkTransport.h"

#include <QSignalSpy>
#include <QTest>

using namespace AccountTest;

namespace {
// Upper bound in milliseconds for waiting on requests and answers sent from the event loop.
constexpr int kWait = 10000;
}

// Sign-out and account deletion: what reaches the service, what stays on the device and what the
// person is told.
class tst_AccountSignOut : public QObject
{
    Q_OBJECT

private:
    // Takes the transport, store and defaults from ModelDoubles; by default the store starts with
    // account().
    struct Rig : ModelDoubles {
        std::unique_ptr<AccountModel> model;

        explicit Rig(std::optional<StoredAccount> stored = account()) : ModelDoubles(std::move(stored))
        {
            model = makeModel(client(transport), store, defaults);
        }
        // Waits until `count` requests went out (calls send from the event loop).
        bool sent(size_t count)
        {
            // After the wait, exactly `count` requests must exist, so an extra request fails.
            return QTest::qWaitFor([&] { return transport->requests.size() >= count; }, kWait)
                   && transport->requests.size() == count;
        }
    };

private Q_SLOTS:
    void signOutOnlineRevokesOnce_data()
    {
        QTest::addColumn<int>("status");
        // The revocation is sent once whether the service accepts or refuses it.
        QTest::newRow("revoked") << 204;
        QTest::newRow("refused") << 500;
    }
    void signOutOnlineRevokesOnce()
    {
        QFETCH(int, status);
        Rig rig;
        // The account and the store are cleared at once, before the revocation request is
        // answered.
        rig.model->signOut();
        QVERIFY(!rig.model->account());
        QCOMPARE(rig.store->stored, std::nullopt);
        QVERIFY(rig.sent(1));
        const TransportRequest &request = rig.transport->requests[0];
        QCOMPARE(request.method, QByteArray("DELETE"));
        QVERIFY(request.url.path().endsWith(QStringLiteral("/account/session")));
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("Bearer token-1"));
        // One revocation task stays pending until the answer arrives.
        QCOMPARE(rig.model->signOutTaskCount(), size_t(1));
        rig.transport->reply(status, "");
        // The task count drops to zero after either status, and the request count shows that a 500
        // is not retried.
        QTRY_COMPARE_WITH_TIMEOUT(rig.model->signOutTaskCount(), size_t(0), kWait);
        QCOMPARE(rig.model->notice(), std::nullopt);
        QCOMPARE(rig.transport->requests.size(), size_t(1));
    }

    void signOutSendsNothingOfflineOrExpired_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("token");
        QTest::newRow("offline") << false << QStringLiteral("token-1");
        // With an empty token there is no session left to revoke, even while online.
        QTest::newRow("expired") << true << QString();
    }
    void signOutSendsNothingOfflineOrExpired()
    {
        QFETCH(bool, online);
        QFETCH(QString, token);
        Rig rig(account(QStringLiteral("acc-12345678-x"), token));
        // False marks the model offline; the expired row stays online.
        rig.model->connectivityChanged(online);
        rig.model->signOut();
        QVERIFY(!rig.model->account());
        QCOMPARE(rig.store->stored, std::nullopt);
        // No task starts, and after 50 ms no request has gone out.
        QCOMPARE(rig.model->signOutTaskCount(), size_t(0));
        QTest::qWait(50);
        QVERIFY(rig.transport->requests.empty());
    }

    void stopCancelsRevocations()
    {
        Rig rig;
        rig.model->signOut();
        QCOMPARE(rig.model->signOutTaskCount(), size_t(1));
        QVERIFY(rig.sent(1));
        // The QPointer becomes null once the held exchange object is destroyed.
        const QPointer<HeldExchange> exchange = rig.transport->exchanges.constLast();
        // stop drops the pending task at once; the exchange is destroyed later from the event
        // loop.
        rig.model->stop();
        QCOMPARE(rig.model->signOutTaskCount(), size_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(exchange.isNull(), kWait);
    }

    // Each row gives the status, whether the store fails to save, whether the account remains and
    // the expected notice.
    void deletionOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("keepsAccount");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString deleted = QStringLiteral("Your Pexora account has been deleted.");
        QTest::newRow("2xx") << 204 << false << false << QStringLiteral("Account Deleted") << deleted;
        // On a 2xx the account is gone even though its removal from the store fails, and the
        // notice gains one more sentence.
        QTest::newRow("2xx, removal fails")
            << 200 << true << false << QStringLiteral("Account Deleted")
            << deleted
                   + QStringLiteral(" The saved sign-in could not be removed from this device. Pexora will ignore it at launch.");
        QTest::newRow("401") << 401 << false << true << QStringLiteral("Could Not Delete Account")
                             << QuorixError::status(401).errorDescription();
        // When saving the expired session fails, a second paragraph follows the status text after
        // a blank line.
        QTest::newRow("401, store fails")
            << 401 << true << true << QStringLiteral("Could Not Delete Account")
            << QuorixError::status(401).errorDescription()
                   + QStringLiteral("\n\nThe account change could not be saved on this device. Sign in again after the next launch.");
        QTest::newRow("500") << 500 << false << true << QStringLiteral("Could Not Delete Account")
                             << QuorixError::status(500).errorDescription();
    }
    void deletionOutcome()
    {
        QFETCH(int, status);
        QFETCH(bool, storeFails);
        QFETCH(bool, keepsAccount);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Rig rig;
        LogCapture log;
        // Every store save in this row fails.
        rig.store->failSave = storeFails;
        QSignalSpy activity(rig.model.get(), &AccountModel::activityChanged);
        rig.model->deleteAccount();
        // The activity changes synchronously, before any request goes out.
        QCOMPARE(rig.model->activity(), AccountModel::Activity::deleting);
        QVERIFY(log.contains(QStringLiteral("Deleting account acc-1234 at the user's request")));
        // Nothing else starts while the deletion runs.
        rig.model->signOut();
        rig.model->deleteAccount();
        QVERIFY(rig.sent(1));
        QCOMPARE(rig.transport->requests[0].method, QByteArray("DELETE"));
        QVERIFY(rig.transport->requests[0].url.path().endsWith(QStringLiteral("/account")));
        QCOMPARE(rig.transport->requests[0].header("Authorization"), std::optional<QByteArray>("Bearer token-1"));

        rig.transport->reply(status, "");
        QTRY_COMPARE_WITH_TIMEOUT(rig.model->activity(), AccountModel::Activity::idle, kWait);
        // Two changes: to deleting and back to idle.
        QCOMPARE(activity.count(), 2);
        QCOMPARE(rig.model->notice(), (AccountModel::Notice{title, text}));
        QCOMPARE(rig.model->account().has_value(), keepsAccount);
        // A 401 keeps the account with an empty token, remembers the old token as expired and
        // still treats it as the current session.
        if (status == 401) {
            QCOMPARE(rig.model->account()->token, QString());
            QCOMPARE(rig.model->expiredSessionToken(), std::optional<QString>(QStringLiteral("token-1")));
            QVERIFY(rig.model->isCurrentSession(QStringLiteral("token-1")));
        } else if (keepsAccount) {
            QCOMPARE(rig.model->account(), std::optional<StoredAccount>(account()));
        }
        // The log never shows the token, whatever the outcome.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("token-1")), qPrintable(line));
    }

    void deletionRefusedOverTheNetwork_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("challengeName");
        QTest::addColumn<QByteArray>("challenge");
        QTest::newRow("401") << 401 << QByteArray() << QByteArray();
        // Rows differ only in the challenge header the fake adds to its answer.
        QTest::newRow("401 bearer challenge") << 401 << QByteArray("WWW-Authenticate") << QByteArray("Bearer");
        QTest::newRow("401 basic challenge") << 401 << QByteArray("WWW-Authenticate") << QByteArray("Basic realm=\"q\"");
        QTest::newRow("407") << 407 << QByteArray("Proxy-Authenticate") << QByteArray("Basic realm=\"p\"");
    }
    // The real transport against the fake service: Qt handles 401 and 407 answers itself first,
    // yet the model still sees the service's status. A 401 expires the session on this device; a
    // 407 is a status like any other and leaves the account as it was.
    void deletionRefusedOverTheNetwork()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, challengeName);
        QFETCH(QByteArray, challenge);
        QuorixFakeService fake;
        QVERIFY2(fake.start(), qPrintable(fake.errorString()));
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!challengeName.isEmpty())
            headers.emplace_back(challengeName, challenge);
        fake.answer("DELETE", "/pexora/v1/account", QuorixFakeService::json(status, R"({"reason":"x"})", headers));
        ModelDoubles doubles(account());
        auto transport = std::make_shared<NetworkTransport>(NetworkTransport::Settings{fake.caCertificates()});
        std::unique_ptr<AccountModel> model = makeModel(client(transport, identity(), fake.baseUrl()), doubles.store,
                                                        doubles.defaults);
        model->deleteAccount();
        // A longer wait, because this test runs over real HTTPS.
        QTRY_COMPARE_WITH_TIMEOUT(model->activity(), AccountModel::Activity::idle, 30000);
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(model->notice(), (AccountModel::Notice{QStringLiteral("Could Not Delete Account"),
                                                        QuorixError::status(status).errorDescription()}));
        // The account remains in every row; only a 401 clears its token.
        QVERIFY(model->account());
        if (status == 401) {
            QVERIFY(model->needsSignInAgain());
            QCOMPARE(model->account()->token, QString());
            QCOMPARE(model->expiredSessionToken(), std::optional<QString>(QStringLiteral("token-1")));
        } else {
            QVERIFY(model->isSignedIn());
            QCOMPARE(model->account(), std::optional<StoredAccount>(account()));
        }
    }

    void deletionNeedsALiveSession()
    {
        // An empty token means no live session, so the call starts nothing, sends nothing and
        // shows no notice.
        Rig rig(account(QStringLiteral("acc-12345678-x"), QString()));
        rig.model->deleteAccount();
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QVERIFY(rig.transport->requests.empty());
        QCOMPARE(rig.model->notice(), std::nullopt);
    }

    void lateDeletionAnswerLeavesANewSession()
    {
        Rig rig;
        rig.model->deleteAccount();
        QVERIFY(rig.sent(1));
        // The person signed in to another session meanwhile.
        rig.model->persist(account(QStringLiteral("acc-other"), QStringLiteral("token-2")));
        // The 204 arrives after the session changed, so it leaves the new account and shows no
        // notice.
        rig.transport->exchanges.constFirst()->reply(204, "");
        QTRY_COMPARE_WITH_TIMEOUT(rig.model->activity(), AccountModel::Activity::idle, kWait);
        QCOMPARE(rig.model->account(), std::optional<StoredAccount>(account(QStringLiteral("acc-other"), QStringLiteral("token-2"))));
        QCOMPARE(rig.model->notice(), std::nullopt);
    }

    void currentSession()
    {
        Rig rig;
        QVERIFY(rig.model->isCurrentSession(QStringLiteral("token-1")));
        QVERIFY(!rig.model->isCurrentSession(QStringLiteral("token-0")));
        // Expiring the session keeps its token recognised as the current one.
        rig.model->handleExpiredSession(QStringLiteral("token-1"));
        QVERIFY(rig.model->isCurrentSession(QStringLiteral("token-1")));
        // A newly persisted token replaces the old one as current.
        rig.model->persist(account(QStringLiteral("acc-12345678-x"), QStringLiteral("token-2")));
        QVERIFY(!rig.model->isCurrentSession(QStringLiteral("token-1")));
        // After sign-out no token counts as current.
        rig.model->signOut();
        QVERIFY(!rig.model->isCurrentSession(QStringLiteral("token-2")));
    }
};

QTEST_GUILESS_MAIN(tst_AccountSignOut)
#include "tst_AccountSignOut.moc"
