/*
 * Tests native Sign in with Apple through the account model with a scripted authoriser and a
 * hand-answered transport. The Rig injects an authoriser that records the request and answers
 * after a short timer, either with a success built from the request's own state, with one of
 * several faults, or not at all until the test calls lateAnswer. It also injects a credential
 * checker that records the user ID it was asked about. A granted sign-in goes authoriser, sign-in
 * request, then check-in with the new bearer, ending with the stored account; the tests break that
 * path at each step with faults, cancels, timeouts or a changed session.
 */
#include "AccountTestSupport.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/QuorixError.h"
#include "QuorixCore/QuorixToken.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

using namespace AccountTest;

namespace {

// Ceiling in milliseconds for every wait on the transport or on a callback.
constexpr int kWait = 10000;
// The account summary the service returns for a granted sign-in.
const QByteArray kSummary = R"({"accountID":"acc-native-01","email":"n@example.com","name":"Nia"})";

// How the fake authoriser answers.
enum class Answer { authorized, wrongState, noState, noIdentityToken, cancelled, failed, hangs };

} // namespace

// The native Sign in with Apple and the credential check, with a fake authoriser and a transport
// the test answers by hand.
class tst_AccountNativeSignIn : public QObject
{
    Q_OBJECT

private:
    // Owns one model built for the app-store channel, together with its doubles and the values the
    // authoriser and credential checker record for the test.
    struct Rig {
        QTemporaryDir dir;
        std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
        std::shared_ptr<RecordingStore> store;
        std::unique_ptr<AccountModel> model;
        // The last request the authoriser received; stays empty when sign-in never reached it.
        std::optional<AppleIDRequest> request;
        // Set only by the hangs answer; calling it delivers the held result late.
        std::function<void()> lateAnswer;
        std::optional<QString> credentialAskedFor;
        // What the credential checker answers; tests set it before asking.
        AppleCredentialState credentialState = AppleCredentialState::authorized;

        explicit Rig(Answer answer, std::optional<StoredAccount> stored = std::nullopt)
            : store(std::make_shared<RecordingStore>(std::move(stored)))
        {
            AccountModel::Options options;
            options.device = device();
            options.appName = QStringLiteral("Pexora");
            // The authorization echoes the request's state by default, so the authorized case
            // passes the model's state check.
            options.authorizeApple = [this, answer](const AppleIDRequest &r, QWindow *,
                                                    std::function<void(NativeAppleSignIn::Result)> done) {
                request = r;
                AppleAuthorization authorization{QStringLiteral("apple-native"), QStringLiteral("identity-jwt"),
                                                 QStringLiteral("code-1"), std::nullopt, std::nullopt, r.state};
                // The result starts as the unaltered authorization; the fault cases change a field
                // and assign again, because the variant holds its own copy.
                NativeAppleSignIn::Result result = authorization;
                switch (answer) {
                case Answer::authorized:
                    break;
                case Answer::wrongState:
                    authorization.state = QStringLiteral("other");
                    result = authorization;
                    break;
                case Answer::noState:
                    authorization.state.reset();
                    result = authorization;
                    break;
                case Answer::noIdentityToken:
                    authorization.identityToken.clear();
                    result = authorization;
                    break;
                case Answer::cancelled:
                    result = SignInSessionError{SignInSessionError::Kind::cancelled, QStringLiteral("closed")};
                    break;
                case Answer::failed:
                    result = SignInSessionError{SignInSessionError::Kind::failed, QStringLiteral("test")};
                    break;
                case Answer::hangs:
                    // The result is kept instead of sent, so the model waits until it is cancelled
                    // or times out.
                    lateAnswer = [done, result] { done(result); };
                    return;
                }
                // The 5 ms delay makes the answer arrive after signInWithApple has returned.
                QTimer::singleShot(5, [done, result] { done(result); });
            };
            options.appleCredentialState = [this](const QString &userID,
                                                  std::function<void(AccountModel::CredentialStateResult)> done) {
                credentialAskedFor = userID;
                // credentialState is read when the timer fires, not when the checker is called.
                QTimer::singleShot(5, [this, done] { done(credentialState); });
            };
            model = std::make_unique<AccountModel>(
                client(transport, identity(QStringLiteral("1.3"), QStringLiteral("com.vornel.Pexora"),
                                           QStringLiteral("app-store"))),
                store, freshDefaults(dir), AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
        }
        // True only when exactly count requests were sent: it waits for at least that many, then
        // rejects any extra.
        bool sent(size_t count)
        {
            return QTest::qWaitFor([&] { return transport->requests.size() >= count; }, kWait)
                   && transport->requests.size() == count;
        }
    };

private Q_SLOTS:
    // A full sign-in. The authoriser gets the nonce's hash and the service the raw nonce, the
    // identity token and the code, together with a session token from the request body. A check-in
    // follows with that token as bearer, and the stored account combines the summary, that token
    // and the authoriser's user ID.
    void signInTradesTheCredential()
    {
        LogCapture log;
        Rig rig(Answer::authorized);
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QCOMPARE(rig.model->activity(), AccountModel::Activity::signingIn);
        QVERIFY(rig.sent(1));
        const TransportRequest &signIn = rig.transport->requests[0];
        QVERIFY(signIn.url.path().endsWith(QStringLiteral("/account/sign-in")));
        const QJsonObject body = QJsonDocument::fromJson(signIn.body).object();
        // Apple got the hash of the very nonce the service gets raw.
        const QString nonce = body.value(QStringLiteral("nonce")).toString();
        QCOMPARE(nonce.size(), 43);
        QCOMPARE(rig.request->nonceHash, QuorixToken::sha256Hex(nonce));
        QVERIFY(rig.request->requestsFullName && rig.request->requestsEmail);
        QCOMPARE(body.value(QStringLiteral("identityToken")).toString(), QStringLiteral("identity-jwt"));
        // No name came from the authoriser, so the field is present as an empty string rather than
        // left out.
        QCOMPARE(body.value(QStringLiteral("name")), QJsonValue(QString()));
        QCOMPARE(body.value(QStringLiteral("authorizationCode")).toString(), QStringLiteral("code-1"));
        const QString sessionToken = body.value(QStringLiteral("sessionToken")).toString();

        rig.transport->reply(200, kSummary);
        QVERIFY(rig.sent(2)); // the check-in, with the new bearer
        QCOMPARE(rig.transport->requests[1].header("Authorization"),
                 std::optional<QByteArray>("Bearer " + sessionToken.toLatin1()));
        rig.transport->reply(200, R"({"session":"valid"})");
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QVERIFY(!rig.model->hasPendingNativeSignIn());
        QCOMPARE(rig.store->stored,
                 std::optional<StoredAccount>(StoredAccount{QStringLiteral("acc-native-01"), sessionToken,
                                                            QStringLiteral("apple-native"), QStringLiteral("n@example.com"),
                                                            QStringLiteral("Nia")}));
        // No log line may contain the raw nonce or the session token.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(nonce) && !line.contains(sessionToken), qPrintable(line));
    }

    void unusableOrRefusedAnswers_data()
    {
        QTest::addColumn<int>("answer");
        // notice tells whether the generic failure notice is expected; a cancel shows none.
        QTest::addColumn<bool>("notice");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("state mismatch") << int(Answer::wrongState) << true
                                        << QStringLiteral("Apple returned an authorization this app cannot use");
        QTest::newRow("state missing") << int(Answer::noState) << true
                                       << QStringLiteral("Apple returned an authorization this app cannot use");
        QTest::newRow("no identity token") << int(Answer::noIdentityToken) << true
                                           << QStringLiteral("Apple returned an authorization this app cannot use");
        QTest::newRow("cancelled") << int(Answer::cancelled) << false << QStringLiteral("Apple sign-in cancelled");
        QTest::newRow("failed") << int(Answer::failed) << true << QStringLiteral("Sign-in failed");
    }
    // Each unusable or refused authoriser answer ends the sign-in before any request is sent: the
    // model is idle, nothing is stored, and the matching line is logged.
    void unusableOrRefusedAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, notice);
        QFETCH(QString, logLine);
        LogCapture log;
        // Braces are needed: with parentheses this line would declare a function instead of a Rig.
        Rig rig{Answer(answer)};
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QVERIFY(!rig.model->hasPendingNativeSignIn());
        QVERIFY(log.contains(logLine));
        if (notice)
            QCOMPARE(rig.model->notice(),
                     (AccountModel::Notice{QStringLiteral("Sign In Failed"),
                                           QStringLiteral("Apple sign-in could not be completed. Try again.")}));
        else
            QCOMPARE(rig.model->notice(), std::nullopt);
        QVERIFY(rig.transport->requests.empty());
        QCOMPARE(rig.store->stored, std::nullopt);
    }

    void neverAnsweringSheetEnds_data()
    {
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("cancelled") << false;
        QTest::newRow("timed out") << true;
    }
    // A sheet that never answers is ended by cancelSignIn or by the sign-in timeout, set to 100 ms
    // here. Neither shows a notice, and the answer delivered afterwards sends nothing.
    void neverAnsweringSheetEnds()
    {
        QFETCH(bool, timesOut);
        LogCapture log;
        Rig rig(Answer::hangs);
        if (timesOut)
            rig.model->setSignInTimeout(std::chrono::milliseconds(100));
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QCOMPARE(rig.model->activity(), AccountModel::Activity::signingIn);
        if (!timesOut)
            rig.model->cancelSignIn();
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QVERIFY(!rig.model->hasPendingNativeSignIn());
        QCOMPARE(rig.model->notice(), std::nullopt);
        QVERIFY(log.contains(timesOut ? QStringLiteral("Sign-in timed out") : QStringLiteral("Sign-in cancelled")));
        // The sheet's answer arriving afterwards changes nothing.
        rig.lateAnswer();
        // A short wait so any request the late answer caused would be seen.
        QTest::qWait(20);
        QVERIFY(rig.transport->requests.empty());
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
    }

    // Cancelling after the sign-in request is sent ends the sign-in synchronously and aborts the
    // held exchange, so nothing is stored.
    void cancelDuringTheExchangeDropsTheAnswer()
    {
        Rig rig(Answer::authorized);
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QVERIFY(rig.sent(1));
        // The QPointer turns null when the exchange object is destroyed, which is how the abort is
        // seen.
        const QPointer<HeldExchange> exchange = rig.transport->exchanges.constLast();
        rig.model->cancelSignIn();
        QVERIFY(ended);
        QTRY_VERIFY_WITH_TIMEOUT(exchange.isNull(), kWait); // the request was aborted
        QCOMPARE(rig.store->stored, std::nullopt);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
    }

    void sessionChangedDuringTheExchangeDropsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("session granted") << 200;
        QTest::newRow("refused") << 403;
    }
    // The stored session changed while the service traded the credential (another sign-in, a
    // sign-out, a check-in that expired it): the answer, success or failure, is dropped unseen.
    void sessionChangedDuringTheExchangeDropsTheAnswer()
    {
        QFETCH(int, status);
        Rig rig(Answer::authorized);
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QVERIFY(rig.sent(1));
        const StoredAccount other = account(QStringLiteral("acc-other"), QStringLiteral("token-2"));
        QVERIFY(rig.model->persist(other));
        rig.transport->reply(status, status == 200 ? kSummary : QByteArray("{}"));
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QCOMPARE(rig.model->account(), std::optional<StoredAccount>(other));
        QCOMPARE(rig.store->stored, std::optional<StoredAccount>(other));
        QCOMPARE(rig.model->notice(), std::nullopt);
    }

    // A 403 from the sign-in request shows the generic title with the service error's own
    // description for that status, and nothing is stored.
    void serviceRefusalShowsItsMessage()
    {
        Rig rig(Answer::authorized);
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QVERIFY(rig.sent(1));
        rig.transport->reply(403, "{}");
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->notice(), (AccountModel::Notice{QStringLiteral("Sign In Failed"),
                                                            QuorixError::status(403).errorDescription()}));
        QCOMPARE(rig.store->stored, std::nullopt);
    }

    // Sign-in does not start while another task such as account deletion runs, or while offline.
    // The end handler is called at once, and the authoriser is never asked.
    void notStartedWhenBusyOrOffline()
    {
        LogCapture log;
        Rig rig(Answer::authorized, account());
        // The deletion's exchange is never answered here, so the model stays busy.
        rig.model->deleteAccount(); // busy
        bool ended = false;
        rig.model->signInWithApple(nullptr, [&] { ended = true; });
        QVERIFY(ended);
        QVERIFY(log.contains(QStringLiteral("Sign in with Apple not started: busy")));
        // Reported to the model directly, with no monitor involved.
        rig.model->connectivityChanged(false);
        rig.model->signInWithApple();
        QVERIFY(log.contains(QStringLiteral("Sign in with Apple not started: offline")));
        QVERIFY(!rig.request);
    }

    void revokedCredentialEndsTheSession_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("revoked") << int(AppleCredentialState::revoked) << true;
        QTest::newRow("authorized") << int(AppleCredentialState::authorized) << false;
        QTest::newRow("not found") << int(AppleCredentialState::notFound) << false;
    }
    // Only a revoked credential forgets the account, in memory and in the store; authorized or not
    // found keeps it and sends nothing.
    void revokedCredentialEndsTheSession()
    {
        QFETCH(int, state);
        QFETCH(bool, forgotten);
        Rig rig(Answer::authorized, account());
        rig.credentialState = AppleCredentialState(state);
        bool ended = false;
        rig.model->verifyAppleCredential([&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        // apple-1 is the Apple user ID of the helper's account.
        QCOMPARE(rig.credentialAskedFor, std::optional<QString>(QStringLiteral("apple-1")));
        QCOMPARE(rig.model->account().has_value(), !forgotten);
        QCOMPARE(rig.store->stored.has_value(), !forgotten);
        if (!forgotten) {
            QTest::qWait(20);
            QVERIFY(rig.transport->requests.empty());
            return;
        }
        // Ended on the service too, in the background, as a sign-out ends it.
        QVERIFY(rig.sent(1));
        QCOMPARE(rig.transport->requests[0].method, QByteArray("DELETE"));
        QVERIFY(rig.transport->requests[0].url.path().endsWith(QStringLiteral("/account/session")));
        QCOMPARE(rig.transport->requests[0].header("Authorization"), std::optional<QByteArray>("Bearer token-1"));
        // The background sign-out counts as one task until its DELETE is answered.
        QCOMPARE(rig.model->signOutTaskCount(), size_t(1));
        rig.transport->reply(204, "");
        // A 204 with an empty body completes the sign-out task.
        QTRY_COMPARE_WITH_TIMEOUT(rig.model->signOutTaskCount(), size_t(0), kWait);
    }
};

QTEST_GUILESS_MAIN(tst_AccountNativeSignIn)
#include "tst_AccountNativeSignIn.moc"
