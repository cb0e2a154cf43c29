/*
 * Runs the account model's web sign-in over real HTTPS against a fake service, with the browser
 * replaced by a fake session whose behaviour is chosen by a Browser case. Each test builds a Rig:
 * a recording store, a network transport that trusts the fake's certificates, and an openBrowser
 * option that records the scheme and answers with a callback URL built from the link's state.
 * Every request the fake receives goes to serve, which answers the exchange and keeps the start
 * request's body in m_start; init clears both before each test and answers check-ins with a valid
 * session. Tests then check the model's activity, notice and account, the stored account, the
 * requests the fake saw and the captured log.
 */
#include "AccountTestSupport.h"
#include "FakeWebSignIn.h"
#include "QuorixFakeService.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixTransport/NetworkTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace AccountTest;

namespace {

// Upper bound in milliseconds for the QTRY waits, which cover full HTTPS round trips driven by the
// event loop.
constexpr int kWait = 30000;
// The ticket is 43 characters, 40 'T's followed by "-_9", and the end-to-end test compares it
// verbatim, so the callback's ticket must reach the completion body unchanged.
const QString kTicket = QStringLiteral("T").repeated(40) + QStringLiteral("-_9");

// What the fake browser does with the authorize link.
enum class Browser {
    returnsTicket,
    returnsCancelled,
    // Sends "state=other", which never matches the state of the attempt.
    returnsWrongState,
    // The next two cases keep the right state and ticket but change the callback's host or add an
    // empty port.
    returnsUpperCaseHost,
    returnsEmptyPort,
    closed,
    fails,
    // Persists a different account while the browser step is open, then returns a valid callback.
    accountChanges,
    // Never calls done on its own; the Rig keeps a callback that the test can fire after the
    // attempt ended.
    hangs
};

} // namespace

// The web Sign in with Apple of the account model over real HTTPS against the fake service, with
// the browser replaced by a fake session.
class tst_AccountSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class, so the fake keeps one port and certificate across tests.
    void initTestCase()
    {
        QVERIFY2(m_fake.start(), qPrintable(m_fake.errorString()));
        // The fake service's side of the exchange: it answers the start with an authorize link
        // bound to the request's state and nonce hash, and grants a session only for the verifier
        // whose hash came with the start.
        connect(&m_fake, &QuorixFakeService::requestReceived, this, &tst_AccountSignIn::serve,
                Qt::DirectConnection);
    }
    // Runs before every test function and every data row, so no recorded request or start body
    // leaks between rows.
    void init()
    {
        m_fake.reset();
        m_start = {};
        // The end-to-end flow sends this check-in as its third request, after the start and the
        // completion.
        m_fake.answer("POST", kCheckIn, QuorixFakeService::json(200, R"({"session":"valid"})"));
    }

    void webSignInEndToEnd()
    {
        LogCapture log;
        Rig rig(this, Browser::returnsTicket);
        bool ended = false;
        // The window argument is null; the fake browser ignores it.
        rig.model->signInOnTheWeb(nullptr, [&] { ended = true; });
        // Activity changes inside the call, before any network answer arrives.
        QCOMPARE(rig.model->activity(), AccountModel::Activity::signingIn);
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QCOMPARE(rig.model->notice(), std::nullopt);

        // The start: a fresh state, the nonce only as its SHA-256 hex, the verifier only as its hash.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QVERIFY(hex.match(m_start.value(QStringLiteral("nonceHash")).toString()).hasMatch());
        QVERIFY(token.match(m_start.value(QStringLiteral("state")).toString()).hasMatch());
        QCOMPARE(m_start.value(QStringLiteral("deviceID")).toString(), QStringLiteral("device-identifier-1"));
        // The scheme handed to the browser is also the one the callback URL must carry.
        QCOMPARE(rig.browserScheme, QStringLiteral("com.vornel.pexora"));

        // The completion carried the state, the ticket and the verifier the fake checked.
        const QList<QuorixFakeService::Request> requests = m_fake.requests();
        // The start, the completion and the check-in, in that order.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[1].path(), kComplete);
        const QJsonObject complete = QJsonDocument::fromJson(requests[1].body).object();
        QCOMPARE(complete.value(QStringLiteral("ticket")).toString(), kTicket);
        // The completion carries the session token that the store later keeps, so the account's
        // bearer is the token the client sent, not one read from the answer.
        const QString sessionToken = complete.value(QStringLiteral("sessionToken")).toString();
        QVERIFY(token.match(sessionToken).hasMatch());

        // The store holds the account with the session, and the check-in carries its bearer.
        const StoredAccount expected{QStringLiteral("acc-web-000001"), sessionToken, QStringLiteral("apple-web"),
                                     QStringLiteral("w@example.com"), QStringLiteral("Wen")};
        QCOMPARE(rig.store->stored, std::optional<StoredAccount>(expected));
        QCOMPARE(rig.model->account(), std::optional<StoredAccount>(expected));
        QCOMPARE(requests[2].path(), kCheckIn);
        // The header is looked up by its lowercase name.
        QCOMPARE(requests[2].header("authorization"), std::optional<QByteArray>("Bearer " + sessionToken.toLatin1()));
        QVERIFY(log.contains(QStringLiteral("Signed in: account acc-web-")));

        // No secret of the attempt reaches the log.
        const QStringList secrets{sessionToken, complete.value(QStringLiteral("verifier")).toString(),
                                  complete.value(QStringLiteral("state")).toString(), kTicket};
        // Every log line is checked against every secret, and QVERIFY2 prints the offending line.
        for (const QString &line : log.lines())
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // Each row gives the browser case, the expected notice text (empty for no notice) and a log
    // line that must appear (empty for none checked).
    void webSignInEndsWithoutAccount_data()
    {
        QTest::addColumn<int>("browser");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("logLine");
        const QString failed = QStringLiteral("Apple sign-in could not be completed. Try again.");
        // Closing the session without a URL and the service's "cancelled" error both end quietly,
        // with no notice.
        QTest::newRow("closed or cancelled in the browser session")
            << int(Browser::closed) << QString() << QStringLiteral("Web Apple sign-in closed without returning");
        QTest::newRow("cancelled on Apple's page")
            << int(Browser::returnsCancelled) << QString() << QStringLiteral("Web Apple sign-in cancelled");
        QTest::newRow("browser fails") << int(Browser::fails) << failed << QStringLiteral("Web sign-in failed");
        // The link is refused, and the log names the scheme and host as received.
        QTest::newRow("callback refused")
            << int(Browser::returnsWrongState) << failed
            << QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme com.vornel.pexora, host callback");
        // The host comparison is case-sensitive: "CALLBACK" is refused although the scheme and
        // state are right.
        QTest::newRow("callback host in upper case")
            << int(Browser::returnsUpperCaseHost) << failed
            << QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme com.vornel.pexora, host CALLBACK");
        // An empty port after "callback:" is enough to refuse the link.
        QTest::newRow("callback with an empty port")
            << int(Browser::returnsEmptyPort) << failed
            << QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme com.vornel.pexora, host callback");
        // No notice and no log line are checked; the model must keep the account persisted during
        // the browser step.
        QTest::newRow("account changed meanwhile") << int(Browser::accountChanges) << QString() << QString();
    }
    void webSignInEndsWithoutAccount()
    {
        QFETCH(int, browser);
        QFETCH(QString, notice);
        QFETCH(QString, logLine);
        LogCapture log;
        Rig rig(this, Browser(browser));
        bool ended = false;
        rig.model->signInOnTheWeb(nullptr, [&] { ended = true; });
        // A second attempt while one runs returns at once.
        bool second = false;
        // The second attempt's completion runs before signInOnTheWeb returns, so it is checked at
        // once without waiting.
        rig.model->signInOnTheWeb(nullptr, [&] { second = true; });
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        if (notice.isEmpty())
            QCOMPARE(rig.model->notice(), std::nullopt);
        else
            QCOMPARE(rig.model->notice(), (AccountModel::Notice{QStringLiteral("Sign In Failed"), notice}));
        if (!logLine.isEmpty())
            QVERIFY(log.contains(logLine));
        // In every row the attempt ends before any completion is sent.
        QCOMPARE(m_fake.requests().size(), 1); // the start only
        // Only the accountChanges row starts with a stored account, so all other rows expect the
        // store to remain empty.
        if (Browser(browser) == Browser::accountChanges)
            QCOMPARE(rig.model->account(),
                     std::optional<StoredAccount>(account(QStringLiteral("acc-other"), QStringLiteral("token-2"))));
        else
            QCOMPARE(rig.store->stored, std::nullopt);
    }

    void sessionChangedDuringTheExchangeDropsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("session granted") << 200;
        QTest::newRow("refused") << 400;
    }
    // The stored session changed while the service traded the ticket: its answer, success or
    // failure, is dropped unseen. The service's answers are held so the change falls in between.
    void sessionChangedDuringTheExchangeDropsTheAnswer()
    {
        QFETCH(int, status);
        QTemporaryDir dir;
        auto transport = std::make_shared<HeldTransport>();
        auto store = std::make_shared<RecordingStore>();
        AccountModel::Options options;
        options.device = device();
        options.appName = QStringLiteral("Pexora");
        // Echoes the link's state with the ticket 5 ms later, so the callback always passes the
        // state check.
        options.openBrowser = [](const QUrl &link, const QString &scheme, QWindow *,
                                 std::function<void(BrowserSession::Result)> done) {
            const QString state = QUrlQuery(link).queryItemValue(QStringLiteral("state"));
            const QString callback = scheme + QStringLiteral("://callback?state=%1&ticket=%2").arg(state, kTicket);
            QTimer::singleShot(5, [done, callback] { done(std::optional<QString>(callback)); });
        };
        AccountModel model(client(transport), store, freshDefaults(dir),
                           AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
        // Waits for at least `count` requests and then requires exactly `count`, so an extra
        // request fails the check.
        const auto sent = [&transport](size_t count) {
            return QTest::qWaitFor([&] { return transport->requests.size() >= count; }, kWait)
                   && transport->requests.size() == count;
        };
        bool ended = false;
        model.signInOnTheWeb(nullptr, [&] { ended = true; });
        QVERIFY(sent(1));
        const QJsonObject start = QJsonDocument::fromJson(transport->requests[0].body).object();
        // The authorize link carries the start's own state and nonce hash, which the fake browser
        // reads back for its callback.
        const QString link = QStringLiteral("https://appleid.apple.com/auth/authorize?client_id=x&state=%1&nonce=%2")
                                 .arg(start.value(QStringLiteral("state")).toString(),
                                      start.value(QStringLiteral("nonceHash")).toString());
        // Answering the start opens the browser, and its callback leads to the completion request.
        transport->reply(200, QJsonDocument(QJsonObject{{QStringLiteral("authorizationURL"), link}}).toJson());
        QVERIFY(sent(2));
        QVERIFY(transport->requests[1].url.path().endsWith(QStringLiteral("/auth/apple/complete")));

        const StoredAccount other = account(QStringLiteral("acc-other"), QStringLiteral("token-2"));
        // The other account is persisted after the completion went out but before its answer.
        QVERIFY(model.persist(other));
        // A 200 body shaped like a granted session, or an empty object for 400; neither may reach
        // the account.
        transport->reply(status, status == 200 ? QByteArray(R"({"appleUserID":"apple-web","account":)"
                                                            R"({"accountID":"acc-web-000001","email":"w@example.com","name":"Wen"}})")
                                               : QByteArray("{}"));
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(model.activity(), AccountModel::Activity::idle);
        QCOMPARE(model.account(), std::optional<StoredAccount>(other));
        QCOMPARE(store->stored, std::optional<StoredAccount>(other));
        QCOMPARE(model.notice(), std::nullopt);
    }

    void browserThatNeverReturnsEnds_data()
    {
        QTest::addColumn<bool>("timesOut");
        QTest::newRow("cancelled") << false;
        QTest::newRow("timed out") << true;
    }
    void browserThatNeverReturnsEnds()
    {
        QFETCH(bool, timesOut);
        Rig rig(this, Browser::hangs);
        // A 2 s sign-in timeout ends the attempt without cancelSignIn.
        if (timesOut)
            rig.model->setSignInTimeout(std::chrono::milliseconds(2000));
        bool ended = false;
        rig.model->signInOnTheWeb(nullptr, [&] { ended = true; });
        if (!timesOut) {
            // Cancelling only after the browser opened makes the cancel hit a running browser
            // step.
            QTRY_VERIFY_WITH_TIMEOUT(rig.browserOpened, kWait);
            rig.model->cancelSignIn();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(rig.model->activity(), AccountModel::Activity::idle);
        QCOMPARE(rig.model->notice(), std::nullopt);
        // A callback after the end is not traded for a session.
        if (rig.lateCallback)
            rig.lateCallback();
        // Leaves time for any request that the late callback might send.
        QTest::qWait(100);
        // At most the start request reaches the fake.
        QVERIFY(m_fake.requests().size() <= 1);
        QCOMPARE(rig.store->stored, std::nullopt);
    }

    void unreachableServiceShowsTheTransportMessage()
    {
        QUrl base;
        {
            // A port where nothing listens any more.
            QuorixFakeService closed;
            QVERIFY(closed.start());
            base = closed.baseUrl();
        }
        Rig rig(this, Browser::returnsTicket, base);
        bool ended = false;
        rig.model->signInOnTheWeb(nullptr, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        // The notice text comes from the transport error, not from the generic sign-in failure
        // text.
        QVERIFY(rig.model->notice());
        QCOMPARE(rig.model->notice()->title, QStringLiteral("Sign In Failed"));
        QVERIFY(rig.model->notice()->text != QStringLiteral("Apple sign-in could not be completed. Try again."));
        // The start failed, so the browser step never began.
        QVERIFY(!rig.browserOpened);
    }

private:
    // Owns everything a sign-in test needs; the browser lambda captures this, so it writes into
    // this Rig's fields.
    struct Rig {
        // Backs freshDefaults and lives as long as the model.
        QTemporaryDir dir;
        std::shared_ptr<RecordingStore> store;
        std::unique_ptr<AccountModel> model;
        QString browserScheme;
        bool browserOpened = false;
        // Set only for Browser::hangs.
        std::function<void()> lateCallback;

        // The accountChanges case starts with account() stored; every other case starts with an
        // empty store. A given base URL replaces the fake's.
        Rig(tst_AccountSignIn *test, Browser browser, std::optional<QUrl> base = std::nullopt)
            : store(std::make_shared<RecordingStore>(browser == Browser::accountChanges ? std::optional(account())
                                                                                        : std::nullopt))
        {
            auto transport =
                std::make_shared<NetworkTransport>(NetworkTransport::Settings{test->m_fake.caCertificates()});
            AccountModel::Options options;
            options.device = device();
            options.appName = QStringLiteral("Pexora");
            options.openBrowser = [this, browser](const QUrl &link, const QString &scheme, QWindow *,
                                                  std::function<void(BrowserSession::Result)> done) {
                browserOpened = true;
                browserScheme = scheme;
                const QString state = QUrlQuery(link).queryItemValue(QStringLiteral("state"));
                // An empty optional means the session closed without a URL; the closed case keeps
                // it as it is.
                BrowserSession::Result result = std::optional<QString>();
                const auto callback = [&](const QString &query) {
                    return std::optional<QString>(scheme + QStringLiteral("://callback?") + query);
                };
                switch (browser) {
                case Browser::returnsTicket:
                    result = callback(QStringLiteral("state=%1&ticket=%2").arg(state, kTicket));
                    break;
                case Browser::returnsCancelled:
                    result = callback(QStringLiteral("state=%1&error=cancelled").arg(state));
                    break;
                case Browser::returnsWrongState:
                    result = callback(QStringLiteral("state=other&ticket=%1").arg(kTicket));
                    break;
                case Browser::returnsUpperCaseHost:
                    result = scheme + QStringLiteral("://CALLBACK?state=%1&ticket=%2").arg(state, kTicket);
                    break;
                case Browser::returnsEmptyPort:
                    result = scheme + QStringLiteral("://callback:?state=%1&ticket=%2").arg(state, kTicket);
                    break;
                case Browser::closed:
                    break;
                case Browser::fails:
                    result = SignInSessionError{SignInSessionError::Kind::invalidResponse, QStringLiteral("test")};
                    break;
                case Browser::hangs:
                    lateCallback = [done, link, scheme] {
                        done(std::optional<QString>(scheme + QStringLiteral("://callback?state=")
                                                    + QUrlQuery(link).queryItemValue(QStringLiteral("state"))
                                                    + QStringLiteral("&ticket=") + kTicket));
                    };
                    // Returns without scheduling done, so the attempt can only end by cancel or
                    // timeout.
                    return;
                case Browser::accountChanges:
                    // The model's account changes while the browser step is still running.
                    model->persist(account(QStringLiteral("acc-other"), QStringLiteral("token-2")));
                    result = callback(QStringLiteral("state=%1&ticket=%2").arg(state, kTicket));
                    break;
                }
                // done runs 10 ms later from the event loop, never inside openBrowser.
                QTimer::singleShot(10, [done, result] { done(result); });
            };
            model = std::make_unique<AccountModel>(
                client(transport, identity(), base.value_or(test->m_fake.baseUrl())), store, freshDefaults(dir),
                AccountModel::Storage::withPrefix(QStringLiteral("Pexora")), options);
        }
    };

    // serveWebSignIn answers the request and keeps the start body in m_start for the assertions.
    void serve() { serveWebSignIn(m_fake, m_start); }

    QuorixFakeService m_fake;
    QJsonObject m_start;
};

// Runs the tests with a non-GUI application object and its event loop.
QTEST_GUILESS_MAIN(tst_AccountSignIn)
#include "tst_AccountSignIn.moc"
