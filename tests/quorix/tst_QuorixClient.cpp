/*
 * Runs QuorixClient against a local HTTPS fake service and checks each endpoint's URL, headers,
 * JSON body keys, time limit, answer parsing, errors and transport log lines. A shared
 * RecordingTransport wraps the real NetworkTransport, so tests can read the TransportRequest
 * values the client handed over, including timeoutSeconds, which the fake cannot see. initTestCase
 * starts the fake once. init resets the fake and the recorded requests, restores the online flag
 * and installs a log sink that keeps only "quorix.transport" records. Each test scripts answers
 * with fake_.answer, starts a call through client(), waits for it with run, and then compares what
 * the fake received with the call's state, value or error.
 */
#include "QuorixFakeService.h"

#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/AppleWebSignInResult.h"
#include "QuorixCore/CheckInResponse.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/QuorixToken.h"
#include "QuorixCore/ServiceStatus.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixTransport/QuorixClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Default wait in milliseconds for a call's finished signal; it is well above the longest single
// time limit tested (12 s).
constexpr int kWait = 30000;
// Prefix of every target the fake receives; table paths such as "/health" are joined to it, giving
// "/pexora/v1/health".
const QByteArray kRoot = "/pexora/v1";

// Forwards to the real transport and keeps every request it was handed.
class RecordingTransport : public QuorixTransport
{
public:
    // The settings come from initTestCase and carry the fake service's CA certificates, so the
    // inner transport talks to the same fake as a plain NetworkTransport would.
    explicit RecordingTransport(NetworkTransport::Settings settings) : inner(std::move(settings)) {}
    // Keeps a copy of the request first, then delegates; the upload file is handed on unchanged,
    // and the returned exchange is whatever inner.send returns.
    TransportExchange *send(const TransportRequest &request, std::shared_ptr<UploadFile> file) override
    {
        // The request is recorded before sending, so an empty `sent` proves that the client
        // refused before reaching the transport at all.
        sent.push_back(request);
        return inner.send(request, std::move(file));
    }
    NetworkTransport inner;
    // Cleared in init. Tests index it in send order: in the diagnostics tests, entry 0 is the
    // report POST and entry 1 is the archive PUT.
    std::vector<TransportRequest> sent;
};

// Shortens scripted answers; with the defaults the answer has an empty body and no extra headers.
QuorixFakeService::Answer answer(int status, const QByteArray &body = {},
                                 std::vector<std::pair<QByteArray, QByteArray>> headers = {})
{
    return QuorixFakeService::json(status, body, std::move(headers));
}

// Returns the sorted top-level keys of a JSON object. An empty body, or one that is not an object,
// gives an empty list, which is what rows with `none` expect.
QStringList keysOf(const QByteArray &json)
{
    QStringList keys = QJsonDocument::fromJson(json).object().keys();
    keys.sort();
    return keys;
}

// A minimal account record; sign-in, account fetch and web sign-in completion all expect accountID
// "acc-1" parsed from it.
const QByteArray kAccount = R"({"accountID":"acc-1","email":"a@example.com","name":"Ann"})";
// The ticket for an upload: its id forms the PUT path "/diagnostics/T-1/archive", its uploadToken
// must be the PUT's bearer, and its reference appears in the retry log line.
const QByteArray kTicket = R"({"id":"T-1","reference":"REF-9","uploadToken":"UPLOAD-SECRET"})";
// The receipt the PUT returns on success; diagnosticsRetry checks its id and diagnosticsRequests
// checks its reference.
const QByteArray kReceipt = R"({"id":"R-1","reference":"REF-9","receivedAt":"2026-12-14T01:00:00Z"})";
// Device fields sent by check-in, sign-in and diagnostics; the id also appears in the list of
// strings that no log line may contain.
const DeviceDescription kDevice{QStringLiteral("device-identifier-1"), QStringLiteral("Model1,1"),
                                QStringLiteral("Linux 6.1"), QStringLiteral("en_GB")};

} // namespace

// Holds one fake service and one recording transport for the whole run, plus per-test state that
// init resets: captured log lines and the online flag read by every client built here.
class tst_QuorixClient : public QObject
{
    Q_OBJECT

private:
    QuorixFakeService fake_;
    // Shared by every client a test builds, so `sent` counts requests across all calls made within
    // one test.
    std::shared_ptr<RecordingTransport> transport_;
    // Only records from the transport category, in the order they were logged; texts() flattens
    // them for word-for-word comparisons.
    QList<QuorixLogger::Record> lines_;
    // Returned by each client's reachability callback; refusedBeforeSending sets it to false to
    // simulate being offline.
    bool online_ = true;
    // Counts reachability checks, so a test can prove that an unconfigured client refuses without
    // ever asking whether it is online.
    int onlineAsked_ = 0;

    // Builds a fresh client with a fixed identity and the shared transport. The callback captures
    // a raw pointer to this test object, so a client must not outlive it.
    QuorixClient client(const QUrl &base) const
    {
        ClientIdentity identity;
        identity.bundleID = QStringLiteral("com.vornel.pexora");
        identity.version = QStringLiteral("1.2");
        identity.build = QStringLiteral("42");
        identity.channel = DistributionChannel::direct();
        // The function is const, but the reachability callback has to increment onlineAsked_, so
        // the callback captures a non-const pointer.
        auto *self = const_cast<tst_QuorixClient *>(this);
        return QuorixClient(QuorixConfiguration{QStringLiteral("pexora"), base, QStringLiteral("com.vornel.pexora")},
                            identity, transport_, [self] {
                                ++self->onlineAsked_;
                                return self->online_;
                            });
    }
    // The usual client, aimed at the fake; refusedBeforeSending passes an empty QUrl to the other
    // overload to get a client with no service.
    QuorixClient client() const { return client(fake_.baseUrl()); }

    // Waits for the call's one outcome; the test owns the call.
    std::unique_ptr<QuorixCall> run(QuorixCall *started, int timeoutMs = kWait)
    {
        // Ownership is taken before waiting, so the call is deleted when the test ends even if it
        // never finishes.
        std::unique_ptr<QuorixCall> call(started);
        // The spy is attached only after the call has started, so run can see finished only if it
        // is emitted later through the event loop and not during the starting call.
        QSignalSpy done(call.get(), &QuorixCall::finished);
        // A timeout only warns; the call is still returned, so the test's own comparisons report
        // what state it was left in.
        if (!done.wait(timeoutMs))
            qWarning("call did not finish");
        return call;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &record : lines_)
            out << record.text;
        return out;
    }

    // Creates a file of exactly `bytes` bytes and returns its path as UTF-8, or an empty array if
    // it cannot be opened. Up to 1 MiB it writes a repeating 23-letter cycle, so bytes=5 gives
    // "abcde" and index 23 wraps back to 'a'.
    QByteArray tempArchive(QTemporaryDir &dir, qint64 bytes, const QByteArray &name = "archive.zip")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        if (bytes <= 1024 * 1024) {
            QByteArray content(bytes, 'a');
            for (qint64 i = 0; i < bytes; ++i)
                content[i] = char('a' + i % 23);
            f.write(content);
        } else {
            f.resize(bytes); // sparse: the size is what matters
        }
        return path.toUtf8();
    }

    // Compares the readable description first, so a mismatch shows text before the full equality
    // check. A failing QVERIFY or QCOMPARE here returns only from this helper; the calling test
    // keeps running but is already marked failed.
    static void compareError(const QuorixCall &call, const QuorixError &expected)
    {
        QVERIFY(call.error());
        QCOMPARE(call.error()->safeDescription(), expected.safeDescription());
        QCOMPARE(*call.error(), expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without a running fake no test can pass, so the run stops here with the fake's own error
        // text.
        QVERIFY2(fake_.start(), qPrintable(fake_.errorString()));
        // The transport can only be built after start, because it needs the CA certificates the
        // fake provides.
        transport_ = std::make_shared<RecordingTransport>(NetworkTransport::Settings{fake_.caCertificates()});
    }

    void init()
    {
        // Tests compare fake_.requests().size() with small counts, so each test depends on
        // starting from a fake with no recorded requests or scripted answers.
        fake_.reset();
        transport_->sent.clear();
        lines_.clear();
        online_ = true;
        onlineAsked_ = 0;
        // A new sink is set for each test and removed in cleanup; it captures this test object and
        // appends only records from the transport category.
        QuorixLogger::setSink([this](const QuorixLogger::Record &record) {
            if (record.category == QLatin1String("quorix.transport"))
                lines_.append(record);
        });
    }

    // Removing the sink stops later logging from reaching a sink bound to this object's lines_.
    void cleanup() { QuorixLogger::clearSink(); }

    // The rows cover a bare origin, a base that already has a path (the prefix goes after it), a
    // space inside a segment becoming %20, and '+' in a query becoming %2B so it is not read as a
    // form-encoded space.
    void endpointURL_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("queryValue");
        QTest::addColumn<QString>("expected");
        const QUrl origin(QStringLiteral("https://svc.example"));
        QTest::newRow("origin") << origin << "devices/check-in" << QString() << "https://svc.example/pexora/v1/devices/check-in";
        QTest::newRow("base with a path") << QUrl(QStringLiteral("https://svc.example/base")) << "health" << QString()
                                          << "https://svc.example/base/pexora/v1/health";
        QTest::newRow("segment encoded") << origin << "apps/a b/clicks" << QString() << "https://svc.example/pexora/v1/apps/a%20b/clicks";
        QTest::newRow("plus in a query") << origin << "apps" << "a+b c" << "https://svc.example/pexora/v1/apps?q=a%2Bb%20c";
    }

    void endpointURL()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, path);
        QFETCH(QString, queryValue);
        QFETCH(QString, expected);
        std::vector<QuorixClient::QueryItem> query;
        // isNull, not isEmpty, decides this: rows use QString() for no query, while an empty
        // string would still add "q=".
        if (!queryValue.isNull())
            query.emplace_back(QStringLiteral("q"), queryValue);
        const QUrl url = client(base).endpointURL(path, query);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        // Rows without a query must produce no query part at all, not a URL ending in '?'.
        QCOMPARE(url.hasQuery(), !queryValue.isNull());
    }

    // The rows cover: no token (no Authorization header), an empty token (still "Bearer "),
    // check-in's 3 s default against 12 s elsewhere, and an explicit 8 s overriding the path
    // default. An empty channel means that no channel header is expected.
    void requestHeaders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<std::optional<double>>("timeout");
        QTest::addColumn<std::optional<QByteArray>>("authorization");
        QTest::addColumn<double>("seconds");
        QTest::newRow("no token") << "account" << std::optional<QString>() << "direct" << std::optional<double>()
                                  << std::optional<QByteArray>() << 12.0;
        QTest::newRow("empty token") << "account" << std::optional<QString>(QString()) << "direct" << std::optional<double>()
                                     << std::optional<QByteArray>("Bearer ") << 12.0;
        QTest::newRow("token, check-in") << "devices/check-in" << std::optional<QString>(QStringLiteral("tok"))
                                         << "" << std::optional<double>() << std::optional<QByteArray>("Bearer tok") << 3.0;
        QTest::newRow("given timeout") << "devices/check-in" << std::optional<QString>() << "" << std::optional<double>(8.0)
                                       << std::optional<QByteArray>() << 8.0;
    }

    void requestHeaders()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, channel);
        QFETCH(std::optional<double>, timeout);
        QFETCH(std::optional<QByteArray>, authorization);
        QFETCH(double, seconds);
        QuorixClient c = client();
        ClientIdentity identity = c.identity();
        identity.channel = DistributionChannel(channel);
        // The client is rebuilt with the row's channel and an always-online callback; the
        // configuration and the rest of the identity are copied from the default client.
        c = QuorixClient(c.configuration(), identity, transport_, [] { return true; });
        // Reserved fields in any letter case are dropped; others are set once.
        const QuorixClient::HeaderList extra{{QStringLiteral("authorization"), QStringLiteral("Bearer evil")},
                                             {QStringLiteral("ACCEPT"), QStringLiteral("text/html")},
                                             {QStringLiteral("X-QUORIX-CHANNEL"), QStringLiteral("evil")},
                                             {QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
                                             {QStringLiteral("X-Extra"), QStringLiteral("1")}};
        // The extras try to override Authorization, Accept and the channel in other letter cases;
        // the comparisons below expect the client's own values to win each time.
        TransportRequest r = c.makeRequest(path, {}, "POST", token, extra, timeout);
        // The body is attached after makeRequest, and the test expects it to replace the
        // "text/plain" extra with application/json.
        QuorixClient::attachJSONBody(r, QJsonObject{{QStringLiteral("k"), 1}});
        QCOMPARE(r.timeoutSeconds, seconds);
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Quorix-Bundle-ID"), QByteArray("com.vornel.pexora"));
        QCOMPARE(r.header("X-Quorix-App-Version"), QByteArray("1.2"));
        QCOMPARE(r.header("X-Quorix-Build"), QByteArray("42"));
        // The platform value is fixed at "macos" whatever system runs the test.
        QCOMPARE(r.header("X-Quorix-Platform"), QByteArray("macos"));
        // An empty channel gives no X-Quorix-Channel header; otherwise the value is the channel's
        // text, e.g. "direct".
        QCOMPARE(r.header("X-Quorix-Channel"), channel.isEmpty() ? std::nullopt : std::optional<QByteArray>(channel.toUtf8()));
        QCOMPARE(r.header("Authorization"), authorization);
        QCOMPARE(r.header("X-Extra"), QByteArray("1"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.body, QByteArray(R"({"k":1})"));
    }

    // Every operation: method, path, body keys, authorization and time limit, over HTTPS.
    void endpoints_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<std::optional<QByteArray>>("authorization");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answerBody");
        using Auth = std::optional<QByteArray>;
        const QStringList none;
        QTest::newRow("health") << "health" << QByteArray("GET") << QByteArray("/health") << none << Auth() << 12.0 << 200
                                << QByteArray(R"({"service":"quorix"})");
        QTest::newRow("check-in") << "checkIn" << QByteArray("POST") << QByteArray("/devices/check-in")
                                  << QStringList{"deviceID", "locale", "model", "osVersion"} << Auth("Bearer SESSION-SECRET")
                                  << 3.0 << 200 << QByteArray(R"({"session":"valid"})");
        QTest::newRow("check-in without token") << "checkInSignedOut" << QByteArray("POST") << QByteArray("/devices/check-in")
                                                << QStringList{"deviceID", "locale", "model", "osVersion"} << Auth() << 3.0
                                                << 200 << QByteArray(R"({"session":"none"})");
        QTest::newRow("sign-in") << "signIn" << QByteArray("POST") << QByteArray("/account/sign-in")
                                 << QStringList{"authorizationCode", "deviceID", "identityToken", "name", "nonce", "sessionToken"}
                                 << Auth() << 12.0 << 200 << kAccount;
        QTest::newRow("sign-in without code") << "signInNoCode" << QByteArray("POST") << QByteArray("/account/sign-in")
                                              << QStringList{"deviceID", "identityToken", "name", "nonce", "sessionToken"}
                                              << Auth() << 12.0 << 200 << kAccount;
        QTest::newRow("web sign-in start") << "startApple" << QByteArray("POST") << QByteArray("/auth/apple/start")
                                           << QStringList{"deviceID", "nonceHash", "state", "verifierHash"} << Auth() << 12.0
                                           << 200
                                           << QByteArray("{\"authorizationURL\":\"https://appleid.apple.com/auth/authorize?state=STATE&nonce=NONCEHASH\"}");
        QTest::newRow("web sign-in completion") << "completeApple" << QByteArray("POST") << QByteArray("/auth/apple/complete")
                                                << QStringList{"sessionToken", "state", "ticket", "verifier"} << Auth() << 12.0
                                                << 200 << QByteArray(R"({"account":)" + kAccount + R"(,"appleUserID":"u-1"})");
        QTest::newRow("account") << "fetchAccount" << QByteArray("GET") << QByteArray("/account") << none
                                 << Auth("Bearer SESSION-SECRET") << 12.0 << 200 << kAccount;
        QTest::newRow("sign-out answered 204") << "signOut" << QByteArray("DELETE") << QByteArray("/account/session") << none
                                               << Auth("Bearer SESSION-SECRET") << 12.0 << 204 << QByteArray();
        QTest::newRow("deletion") << "deleteAccount" << QByteArray("DELETE") << QByteArray("/account") << none
                                  << Auth("Bearer SESSION-SECRET") << 12.0 << 200 << QByteArray("{}");
        QTest::newRow("apps") << "fetchApps" << QByteArray("GET") << QByteArray("/apps") << none << Auth() << 12.0 << 200
                              << QByteArray(R"({"apps":[]})");
        QTest::newRow("click report answered 204") << "recordTap" << QByteArray("POST") << QByteArray("/apps/app-1/clicks")
                                                   << QStringList{"destination"} << Auth() << 8.0 << 204 << QByteArray();
    }

    void endpoints()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, keys);
        QFETCH(std::optional<QByteArray>, authorization);
        QFETCH(double, seconds);
        QFETCH(int, status);
        QFETCH(QByteArray, answerBody);
        // One scripted answer for the row's method and full target, so any request to a different
        // target would not get this answer.
        fake_.answer(method, kRoot + path, answer(status, answerBody));
        const QuorixClient c = client();
        const QString session = QStringLiteral("SESSION-SECRET");
        // Dispatches on the row's op string; a misspelt op leaves the pointer null, and the
        // QVERIFY below catches that.
        QuorixCall *started = nullptr;
        if (op == QLatin1String("health"))
            started = c.health();
        else if (op == QLatin1String("checkIn"))
            started = c.checkIn(kDevice, session);
        else if (op == QLatin1String("checkInSignedOut"))
            started = c.checkIn(kDevice, std::nullopt);
        else if (op == QLatin1String("signIn"))
            started = c.signIn(QStringLiteral("id-token"), QStringLiteral("nonce"), session, kDevice.id, QString(), QStringLiteral("code"));
        else if (op == QLatin1String("signInNoCode"))
            started = c.signIn(QStringLiteral("id-token"), QStringLiteral("nonce"), session, kDevice.id, QString(), std::nullopt);
        else if (op == QLatin1String("startApple"))
            started = c.startAppleSignIn(QStringLiteral("STATE"), QStringLiteral("NONCEHASH"), QStringLiteral("VH"), kDevice.id);
        else if (op == QLatin1String("completeApple"))
            started = c.completeAppleSignIn(QStringLiteral("STATE"), QStringLiteral("TICKET-SECRET"), QStringLiteral("VERIFIER"), session);
        else if (op == QLatin1String("fetchAccount"))
            started = c.fetchAccount(session);
        else if (op == QLatin1String("signOut"))
            started = c.signOut(session);
        else if (op == QLatin1String("deleteAccount"))
            started = c.deleteAccount(session);
        else if (op == QLatin1String("fetchApps"))
            started = c.fetchApps(std::nullopt);
        else if (op == QLatin1String("recordTap"))
            started = c.recordTap(QStringLiteral("app-1"), OurAppDestination::testFlight);
        QVERIFY(started);
        const auto call = run(started);
        QCOMPARE(call->state(), QuorixCall::State::succeeded);

        // Exactly one request reaches the fake, so no operation sends extra requests or retries on
        // success.
        QCOMPARE(fake_.requests().size(), 1);
        const auto &seen = fake_.requests().first();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.target, kRoot + path);
        QCOMPARE(keysOf(seen.body), keys);
        QCOMPARE(seen.header("authorization"), authorization);
        QCOMPARE(seen.header("x-quorix-bundle-id"), QByteArray("com.vornel.pexora"));
        QCOMPARE(seen.header("x-quorix-channel"), QByteArray("direct"));
        QCOMPARE(seen.header("accept"), QByteArray("application/json"));
        // Content-Type is expected only on requests that carry a JSON body, i.e. rows whose key
        // list is not empty.
        QCOMPARE(seen.header("content-type"), keys.isEmpty() ? std::nullopt : std::optional<QByteArray>("application/json"));
        QCOMPARE(transport_->sent.size(), size_t(1));
        // The time limit is read from the recording transport, because it never reaches the wire.
        QCOMPARE(transport_->sent.front().timeoutSeconds, seconds);

        const QJsonObject body = QJsonDocument::fromJson(seen.body).object();
        // The "absent" default tells a missing key apart from an empty string: the key must be
        // present with the value "".
        if (op.startsWith(QLatin1String("signIn")))
            QCOMPARE(body.value(QStringLiteral("name")).toString(QStringLiteral("absent")), QString());
        if (op == QLatin1String("recordTap"))
            QCOMPARE(body.value(QStringLiteral("destination")).toString(), QStringLiteral("testflight"));
        // check-in's answer is parsed into a session state; {"session":"valid"} must map to
        // Session::valid.
        if (op == QLatin1String("checkIn"))
            QCOMPARE(call->value<CheckInResponse>()->session, CheckInResponse::Session::valid);
        if (op == QLatin1String("fetchAccount") || op.startsWith(QLatin1String("signIn")))
            QCOMPARE(call->value<AccountSummary>()->accountID, QStringLiteral("acc-1"));
        if (op == QLatin1String("completeApple"))
            QCOMPARE(call->value<AppleWebSignInResult>()->appleUserID, QStringLiteral("u-1"));
        if (op == QLatin1String("startApple"))
            QVERIFY(call->value<QuorixLink>()->text().startsWith(QLatin1String("https://appleid.apple.com/")));
        if (op == QLatin1String("health"))
            QCOMPARE(call->value<ServiceStatus>()->service, QStringLiteral("quorix"));
        // Answers that are ignored (204, or "{}" for deletion) still yield an Empty value, not an
        // absent one.
        if (op == QLatin1String("signOut") || op == QLatin1String("recordTap") || op == QLatin1String("deleteAccount"))
            QVERIFY(call->value<QuorixClient::Empty>());
    }

    // A 2xx answer without a body has succeeded where the answer is ignored; a body that is not
    // JSON still fails, and answers that carry a record still need one.
    void emptyAnswers_data()
    {
        // Each row says whether the answer is ignored (sign-out) or must carry a record (account
        // fetch), and whether the call should succeed.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("forRecord");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("empty, ignored") << QByteArray() << false << true;
        QTest::newRow("{}, ignored") << QByteArray("{}") << false << true;
        QTest::newRow("JSON scalar, ignored") << QByteArray("true") << false << true;
        QTest::newRow("not JSON, ignored") << QByteArray("<html>") << false << false;
        QTest::newRow("empty, record") << QByteArray() << true << false;
    }

    void emptyAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, forRecord);
        QFETCH(bool, succeeds);
        // A record row answers GET /account, which needs an AccountSummary; any other row answers
        // DELETE /account/session, whose body is ignored.
        fake_.answer(forRecord ? "GET" : "DELETE", kRoot + (forRecord ? "/account" : "/account/session"), answer(200, body));
        const auto call = run(forRecord ? client().fetchAccount(QStringLiteral("t")) : client().signOut(QStringLiteral("t")));
        if (succeeds) {
            QCOMPARE(call->state(), QuorixCall::State::succeeded);
            // On success, exactly two transport lines: the started line and the answered line.
            QCOMPARE(lines_.size(), 2);
        } else {
            compareError(*call, QuorixError::invalidResponse());
            // An unreadable or missing body ends with an error-level line, the same level the
            // word-for-word test expects for an unreadable answer.
            QCOMPARE(lines_.last().level, QuorixLogger::Level::error);
        }
    }

    // Each row differs in one point from the link that endpoints accepts: the raw nonce where its
    // hash belongs, http instead of https, or another host.
    void startAppleSignInChecksTheLink_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("raw nonce instead of its hash") << QByteArray("https://appleid.apple.com/auth/authorize?state=STATE&nonce=RAW");
        QTest::newRow("http") << QByteArray("http://appleid.apple.com/auth/authorize?state=STATE&nonce=NONCEHASH");
        QTest::newRow("other host") << QByteArray("https://evil.example/auth/authorize?state=STATE&nonce=NONCEHASH");
    }

    void startAppleSignInChecksTheLink()
    {
        QFETCH(QByteArray, link);
        // The link is spliced into the JSON as is; none of the rows contains a quote or backslash
        // that would need escaping.
        fake_.answer("POST", kRoot + "/auth/apple/start", answer(200, R"({"authorizationURL":")" + link + R"("})"));
        const auto call = run(client().startAppleSignIn(QStringLiteral("STATE"), QStringLiteral("NONCEHASH"),
                                                        QStringLiteral("VH"), QStringLiteral("d")));
        compareError(*call, QuorixError::invalidResponse());
        // A rejected link yields no QuorixLink value alongside the error.
        QVERIFY(!call->value<QuorixLink>());
    }

    void appsList_data()
    {
        // Columns: the ETag the caller sends, the status and body answered, the header name used
        // for the ETag (empty means none), the expected outcome, the ETag expected in the result
        // and the number of apps expected.
        QTest::addColumn<std::optional<QString>>("etag");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("etagField");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<std::optional<QString>>("answerTag");
        QTest::addColumn<int>("count");
        const QByteArray one = R"({"apps":[{"id":"a","project":"p","name":"N","shortDescription":"S","platforms":[]}]})";
        using Tag = std::optional<QString>;
        // The ETag header name is matched in either letter case: "ETag" and "etag" both give
        // "\"v1\"".
        QTest::newRow("200 with ETag") << Tag() << 200 << one << QByteArray("ETag") << "list" << Tag(QStringLiteral("\"v1\"")) << 1;
        QTest::newRow("lower-case etag") << Tag() << 200 << one << QByteArray("etag") << "list" << Tag(QStringLiteral("\"v1\"")) << 1;
        QTest::newRow("no ETag") << Tag() << 200 << QByteArray(R"({"apps":[]})") << QByteArray() << "list" << Tag() << 0;
        QTest::newRow("304 unchanged") << Tag(QStringLiteral("\"v1\"")) << 304 << QByteArray() << QByteArray() << "unchanged" << Tag() << 0;
        QTest::newRow("404") << Tag(QStringLiteral("\"v1\"")) << 404 << QByteArray("{}") << QByteArray() << "404" << Tag() << 0;
        // A 200 answer without an "apps" key is an invalid response, not an empty list.
        QTest::newRow("no apps key") << Tag() << 200 << QByteArray("{}") << QByteArray() << "invalid" << Tag() << 0;
    }

    void appsList()
    {
        QFETCH(std::optional<QString>, etag);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, etagField);
        QFETCH(QString, outcome);
        QFETCH(std::optional<QString>, answerTag);
        QFETCH(int, count);
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        // Only rows that name a header field send the ETag, always with the quoted value "\"v1\"".
        if (!etagField.isEmpty())
            headers.emplace_back(etagField, "\"v1\"");
        fake_.answer("GET", kRoot + "/apps", answer(status, body, headers));
        const auto call = run(client().fetchApps(etag));
        QCOMPARE(fake_.requests().size(), 1);
        // If-None-Match is sent only when the caller passes an ETag, and verbatim, quotes
        // included.
        QCOMPARE(fake_.requests().first().header("if-none-match"),
                 etag ? std::optional<QByteArray>(etag->toUtf8()) : std::nullopt);
        if (outcome == QLatin1String("list")) {
            // value() yields an optional AppsResult; for a list the AppsResult holds the apps and
            // the answer's ETag, while for 304 it is itself empty, which the next branch checks.
            const auto result = call->value<QuorixClient::AppsResult>();
            QVERIFY(result && *result);
            QCOMPARE((*result)->apps.size(), count);
            QCOMPARE((*result)->etag, answerTag);
        } else if (outcome == QLatin1String("unchanged")) {
            const auto result = call->value<QuorixClient::AppsResult>();
            QVERIFY(result && !*result);
        } else if (outcome == QLatin1String("404")) {
            compareError(*call, QuorixError::status(404));
            QCOMPARE(lines_.size(), 2); // started and answered; no refusal line
        } else {
            compareError(*call, QuorixError::invalidResponse());
        }
    }

    // Identifiers become exactly one path segment; dot segments and empty ones send nothing.
    void clickReportPath_data()
    {
        // "/" and " " are percent-encoded so the id stays one segment; dots inside an id are kept;
        // ".", ".." and an empty id are refused before sending.
        QTest::addColumn<QString>("appID");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("slash and blank") << "a/b c" << QByteArray("/apps/a%2Fb%20c/clicks");
        QTest::newRow("dots inside") << "a..b" << QByteArray("/apps/a..b/clicks");
        QTest::newRow("dot") << "." << QByteArray();
        QTest::newRow("dot dot") << ".." << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void clickReportPath()
    {
        QFETCH(QString, appID);
        QFETCH(QByteArray, target);
        // Refused rows script no answer, since no request is expected to reach the fake.
        if (!target.isEmpty())
            fake_.answer("POST", kRoot + target, answer(204));
        const auto call = run(client().recordTap(appID, OurAppDestination::website));
        // A refused id fails as an invalid response without reaching the transport and without a
        // log line.
        if (target.isEmpty()) {
            compareError(*call, QuorixError::invalidResponse());
            QVERIFY(transport_->sent.empty());
            QVERIFY(lines_.isEmpty());
            return;
        }
        QCOMPARE(call->state(), QuorixCall::State::succeeded);
        QCOMPARE(fake_.requests().first().target, kRoot + target);
    }

    // Offline, or with no service configured, nothing is sent and nothing is logged.
    void refusedBeforeSending_data()
    {
        // "asked" is how often the reachability callback should run: once when configured, never
        // when there is no service.
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("asked");
        QTest::newRow("offline") << true << false << "offline" << 1;
        QTest::newRow("no service") << false << true << "unavailable" << 0;
        QTest::newRow("no service, offline") << false << false << "unavailable" << 0;
    }

    void refusedBeforeSending()
    {
        QFETCH(bool, configured);
        QFETCH(bool, online);
        QFETCH(QString, reason);
        QFETCH(int, asked);
        online_ = online;
        // An empty base URL stands for a client with no service configured; in that case the
        // reason is "unavailable" even while offline.
        const QuorixClient c = configured ? client() : client(QUrl());
        const auto call = run(c.fetchAccount(QStringLiteral("t")));
        compareError(*call, QuorixError::transport(reason));
        QCOMPARE(onlineAsked_, asked);
        QVERIFY(transport_->sent.empty());
        QVERIFY(lines_.isEmpty());
        // A short wait gives any stray request time to reach the fake before its request list is
        // checked.
        QTest::qWait(50);
        QVERIFY(fake_.requests().isEmpty());
    }

    void cancellation()
    {
        // Before sending: nothing is sent, nothing logged.
        auto early = std::unique_ptr<QuorixCall>(client().health());
        // Cancelled before the event loop has run, so the request should never be handed to the
        // transport.
        early->cancel();
        // The spy is attached after cancel(), so this step relies on finished being delivered
        // later through the event loop.
        QSignalSpy earlyDone(early.get(), &QuorixCall::finished);
        QVERIFY(earlyDone.wait(kWait));
        QVERIFY(early->isCancelled());
        QVERIFY(!early->error());
        QVERIFY(transport_->sent.empty());
        QVERIFY(lines_.isEmpty());

        // In flight: the request is aborted, the no-answer line written, and no QuorixError.
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("GET", kRoot + "/account", stall);
        auto flying = std::unique_ptr<QuorixCall>(client().fetchAccount(QStringLiteral("t")));
        QSignalSpy done(flying.get(), &QuorixCall::finished);
        // Waiting until the fake holds the request ensures the cancel below happens while the
        // request is in flight, not before sending.
        QTRY_COMPARE_WITH_TIMEOUT(fake_.requests().size(), 1, kWait);
        flying->cancel();
        QVERIFY(done.wait(kWait));
        // A cancelled call finishes once; a second finished signal would fail here.
        QCOMPARE(done.size(), 1);
        QVERIFY(flying->isCancelled());
        QVERIFY(!flying->error());
        // The elapsed time prints as "0s" because the cancel follows within a second; the line
        // uses the cancelled transport error, not a QuorixError.
        QCOMPARE(texts(), QStringList({QStringLiteral("GET /pexora/v1/account started"),
                                       QStringLiteral("GET /pexora/v1/account got no answer after 0s; TransportError.cancelled (QNetworkReply 0)")}));
    }

    // Deleting a running call aborts its request; a cancelled support upload sends no archive.
    void abandonedCalls()
    {
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("GET", kRoot + "/account", stall);
        fake_.answer("POST", kRoot + "/diagnostics", stall);
        // A raw pointer is used so the call can be deleted while its GET is stalled at the fake.
        auto *dropped = client().fetchAccount(QStringLiteral("t"));
        QTRY_COMPARE_WITH_TIMEOUT(fake_.requests().size(), 1, kWait);
        delete dropped;

        QTemporaryDir dir;
        const QString archive = QString::fromUtf8(tempArchive(dir, 100));
        auto upload = std::unique_ptr<QuorixCall>(
            client().sendDiagnostics(archive, QString(), QString(), kDevice, std::nullopt, std::nullopt));
        QSignalSpy done(upload.get(), &QuorixCall::finished);
        // The second request is the diagnostics report POST, which stalls, so the cancel below
        // lands between opening the report and uploading the archive.
        QTRY_COMPARE_WITH_TIMEOUT(fake_.requests().size(), 2, kWait);
        upload->cancel();
        QVERIFY(done.wait(kWait));
        QVERIFY(upload->isCancelled());
        QTest::qWait(100);
        // After 100 ms, still only the GET and the report POST: no archive PUT was sent after the
        // cancel.
        QCOMPARE(fake_.requests().size(), 2);
        QCOMPARE(transport_->sent.size(), size_t(2));
    }

    // perform hands back any status; only the exchange's own lines are written.
    void performReturnsAnyStatus()
    {
        fake_.answer("GET", kRoot + "/health", answer(404, "{}", {{"X-Trace", "7"}}));
        const QuorixClient c = client();
        // perform takes a request built by makeRequest and hands back the raw TransportResponse
        // whatever its status, here 404.
        const auto call = run(c.perform(c.makeRequest(QStringLiteral("health"), {}, "GET", std::nullopt)));
        const auto response = call->value<TransportResponse>();
        QVERIFY(response);
        QCOMPARE(response->status, 404);
        // The header is found by a name in the same case as scripted; the value is read back as a
        // QString.
        QCOMPARE(response->header(QStringLiteral("X-Trace")), QStringLiteral("7"));
        // Only the started and answered lines: unlike fetchAccount, perform writes no refused line
        // for a 404.
        QCOMPARE(lines_.size(), 2);
    }

    void logLinesWordForWord()
    {
        fake_.answer("GET", kRoot + "/health", answer(200, "{}"));
        run(client().health());
        // Two answers for the same route are used in order: the first fetch gets 404, the second
        // gets the unreadable body.
        fake_.answer("GET", kRoot + "/account", answer(404, "{}"));
        fake_.answer("GET", kRoot + "/account", answer(200, "nope"));
        run(client().fetchAccount(QStringLiteral("t")));
        run(client().fetchAccount(QStringLiteral("t")));
        // "{}" is 2 bytes and "nope" is 4. The last line, for an unreadable answer, ends with a
        // trailing space, and this comparison requires it exactly.
        QCOMPARE(texts(), QStringList({
                              QStringLiteral("GET /pexora/v1/health started"),
                              QStringLiteral("GET /pexora/v1/health answered: HTTP 200, 2 bytes, 0s"),
                              QStringLiteral("GET /pexora/v1/account started"),
                              QStringLiteral("GET /pexora/v1/account answered: HTTP 404, 2 bytes, 0s"),
                              QStringLiteral("GET /pexora/v1/account refused: HTTP 404"),
                              QStringLiteral("GET /pexora/v1/account started"),
                              QStringLiteral("GET /pexora/v1/account answered: HTTP 200, 4 bytes, 0s"),
                              QStringLiteral("GET /pexora/v1/account answered HTTP 200 with 4 bytes this version cannot read "),
                          }));
        // Levels match the lines above one for one: debug for started, info for answered, warning
        // for an HTTP refusal and error for an unreadable answer.
        const QList<QuorixLogger::Level> levels{QuorixLogger::Level::debug, QuorixLogger::Level::info,
                                                QuorixLogger::Level::debug, QuorixLogger::Level::info,
                                                QuorixLogger::Level::warning, QuorixLogger::Level::debug,
                                                QuorixLogger::Level::info, QuorixLogger::Level::error};
        for (qsizetype i = 0; i < levels.size(); ++i)
            QCOMPARE(lines_[i].level, levels[i]);
    }

    // No token, ticket or address reaches a log line, whatever the exchange.
    void logLinesCarryNoSecrets()
    {
        QTemporaryDir dir;
        const QString archive = QString::fromUtf8(tempArchive(dir, 100));
        fake_.answer("POST", kRoot + "/devices/check-in", answer(200, R"({"session":"valid"})"));
        // The web sign-in completion is refused with 500, so its refused line is also searched for
        // the strings below.
        fake_.answer("POST", kRoot + "/auth/apple/complete", answer(500, "{}"));
        fake_.answer("POST", kRoot + "/diagnostics", answer(200, kTicket));
        // A 503 on the first PUT and 200 on the second force one retry, so the retry line and the
        // refused line are both logged.
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", answer(503, "{}"));
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", answer(200, kReceipt));
        run(client().checkIn(kDevice, QStringLiteral("SESSION-SECRET")));
        run(client().completeAppleSignIn(QStringLiteral("STATE-SECRET"), QStringLiteral("TICKET-SECRET"),
                                         QStringLiteral("VERIFIER-SECRET"), QStringLiteral("SESSION-SECRET")));
        const auto upload = run(client().sendDiagnostics(archive, QStringLiteral("text"), QStringLiteral("me@example.com"),
                                                         kDevice, QStringLiteral("SESSION-SECRET"), std::nullopt));
        QCOMPARE(upload->state(), QuorixCall::State::succeeded);
        QVERIFY(texts().contains(QStringLiteral("Diagnostic archive REF-9 upload failed; trying once more")));
        // The refused line names the path with "{id}" in place of the ticket id, so "T-1" does not
        // appear in it.
        QVERIFY(texts().contains(QStringLiteral("PUT /pexora/v1/diagnostics/{id}/archive refused: HTTP 503")));
        // The fake's port is in the list as well, so a line cannot reveal the service address in
        // host:port form.
        const QString port = QString::number(fake_.baseUrl().port());
        for (const QString &line : texts()) {
            for (const QString &secret : {QStringLiteral("SECRET"), QStringLiteral("T-1"), QStringLiteral("127.0.0.1"),
                                          port, QStringLiteral("me@example.com"), kDevice.id}) {
                QVERIFY2(!line.contains(secret), qPrintable(line));
            }
        }
    }

    // A redirect comes back as the answer; a cookie set by the service never goes back to it.
    void noRedirectsNoCookies()
    {
        // The 302 points elsewhere and sets a cookie; the test expects the client neither to
        // follow the redirect nor to keep the cookie.
        fake_.answer("GET", kRoot + "/account",
                     answer(302, "{}", {{"Location", "https://127.0.0.1:1/elsewhere"}, {"Set-Cookie", "sid=1; Path=/"}}));
        const auto first = run(client().fetchAccount(QStringLiteral("t")));
        // The redirect comes back as a status error for 302, so no request was made to the
        // Location target.
        compareError(*first, QuorixError::status(302));
        fake_.answer("GET", kRoot + "/health", answer(200, "{}"));
        run(client().health());
        QCOMPARE(fake_.requests().size(), 2);
        QCOMPARE(fake_.requests()[1].header("cookie"), std::nullopt);
        // The two calls arrive on different connections at the fake.
        QVERIFY(fake_.requests()[0].connection != fake_.requests()[1].connection);
    }

    void oversizedAnswerIsRefused()
    {
        // One byte over 4 MiB of body; the test expects this to be refused as an unavailable
        // transport, with answerTooLarge named in the last log line.
        QuorixFakeService::Answer big = answer(200, QByteArray(4 * 1024 * 1024 + 1, ' '));
        fake_.answer("GET", kRoot + "/account", big);
        const auto call = run(client().fetchAccount(QStringLiteral("t")));
        compareError(*call, QuorixError::transport(QStringLiteral("unavailable")));
        QVERIFY(texts().last().endsWith(QLatin1String("; TransportError.answerTooLarge (QNetworkReply 0)")));
    }

    // Each endpoint's time limit against a service that never answers: all four at once.
    void timeoutsPerEndpoint()
    {
        // Every stalled route never answers, so each call ends at its own time limit; the
        // diagnostics report is answered at once so that only the PUT stalls.
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("POST", kRoot + "/devices/check-in", stall);
        fake_.answer("POST", kRoot + "/apps/app-1/clicks", stall);
        fake_.answer("GET", kRoot + "/account", stall);
        fake_.answer("POST", kRoot + "/diagnostics", answer(200, kTicket));
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", stall);
        QTemporaryDir dir;
        const QString archive = QString::fromUtf8(tempArchive(dir, 100));

        struct Timed
        {
            std::unique_ptr<QuorixCall> call;
            // Milliseconds elapsed when finished fires; -1 until then, which the wait below treats
            // as not yet done.
            double expected;     // seconds until the outcome
            QString reason;
            qint64 elapsed = -1;
        };
        const QuorixClient c = client();
        std::vector<Timed> calls;
        // The four calls start together, so the whole test waits about as long as the slowest (16
        // s), not the sum of all four.
        calls.push_back({std::unique_ptr<QuorixCall>(c.checkIn(kDevice, std::nullopt)), 3.0, QStringLiteral("unavailable")});
        calls.push_back({std::unique_ptr<QuorixCall>(c.recordTap(QStringLiteral("app-1"), OurAppDestination::appStore)), 8.0,
                         QStringLiteral("unavailable")});
        calls.push_back({std::unique_ptr<QuorixCall>(c.fetchAccount(QStringLiteral("t"))), 12.0, QStringLiteral("unavailable")});
        // Timed out twice: the first attempt and its one retry, 8 s each.
        calls.push_back({std::unique_ptr<QuorixCall>(c.sendDiagnostics(archive, QString(), QString(), kDevice, std::nullopt,
                                                                        std::nullopt)),
                         16.0, QStringLiteral("upload timed out")});
        QElapsedTimer clock;
        clock.start();
        // The lambdas capture references to vector elements; this is valid because `calls` is not
        // resized after this point.
        for (Timed &t : calls)
            connect(t.call.get(), &QuorixCall::finished, this, [&t, &clock] { t.elapsed = clock.elapsed(); });
        // 40 s leaves room above the 16 s of the longest expected outcome.
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(calls.begin(), calls.end(), [](const Timed &t) { return t.elapsed >= 0; }); },
                                40000));
        for (const Timed &t : calls) {
            const QString what = QStringLiteral("%1 after %2 ms").arg(t.reason).arg(t.elapsed);
            QVERIFY2(!t.call->isCancelled(), qPrintable(what));
            QVERIFY2(t.call->error() && *t.call->error() == QuorixError::transport(t.reason), qPrintable(what));
            // Each call may finish at most 50 ms early and up to 4 s late; for check-in that means
            // between 2950 and 6999 ms.
            QVERIFY2(t.elapsed >= qint64(t.expected * 1000) - 50, qPrintable(what));
            QVERIFY2(t.elapsed < qint64(t.expected * 1000) + 4000, qPrintable(what));
        }
        int puts = 0;
        for (const auto &r : fake_.requests())
            puts += r.method == "PUT" ? 1 : 0;
        // A timed-out PUT is retried once, so the fake sees two PUTs.
        QCOMPARE(puts, 2);
        // Five timeouts in all: check-in, click report, account fetch and both PUT attempts.
        QCOMPARE(texts().filter(QStringLiteral("TransportError.timedOut")).size(), 5);
    }

    // Inputs are tested before any request; sizes that pass open a report (answered 500 here, so
    // nothing is uploaded).
    void diagnosticsInputLimits_data()
    {
        // "units" is the description's length in QString units; a description of that many 'd'
        // characters is sent.
        QTest::addColumn<int>("units");
        QTest::addColumn<qint64>("bytes"); // -1: no file, -2: a folder
        QTest::addColumn<QString>("refusal");
        // The rows probe each edge: 4000 units and 22 bytes pass, 4001 units or 21 bytes are
        // refused, and 52,428,800 bytes (50 MiB) passes while one byte more is refused. With both
        // inputs bad, the description refusal is the one reported.
        QTest::newRow("4000 units, 22 bytes") << 4000 << qint64(22) << QString();
        QTest::newRow("4001 units, bad archive too") << 4001 << qint64(21) << "descriptionTooLong";
        QTest::newRow("21 bytes") << 10 << qint64(21) << "emptyArchive";
        QTest::newRow("missing file") << 10 << qint64(-1) << "emptyArchive";
        QTest::newRow("a folder") << 10 << qint64(-2) << "emptyArchive";
        QTest::newRow("52,428,800 bytes") << 10 << qint64(52428800) << QString();
        QTest::newRow("52,428,801 bytes") << 10 << qint64(52428801) << "archiveTooLarge";
    }

    void diagnosticsInputLimits()
    {
        QFETCH(int, units);
        QFETCH(qint64, bytes);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        // By default the path names a file that is never created, which is the "missing file" row.
        QString path = dir.filePath(QStringLiteral("missing.zip"));
        if (bytes == -2)
            path = dir.path();
        else if (bytes >= 0)
            path = QString::fromUtf8(tempArchive(dir, bytes));
        // A 500 on the report ends accepted rows before any upload, so no archive is sent even for
        // the 50 MiB file.
        fake_.answer("POST", kRoot + "/diagnostics", answer(500, "{}"));
        const auto call = run(client().sendDiagnostics(path, QString(units, QLatin1Char('d')), QString(), kDevice,
                                                       std::nullopt, std::nullopt));
        if (!refusal.isEmpty()) {
            QVERIFY(call->inputError());
            QCOMPARE(call->inputError()->safeDescription(), QStringLiteral("DiagnosticsInputError.") + refusal);
            QVERIFY(!call->error());
            QVERIFY(transport_->sent.empty());
            QVERIFY(lines_.isEmpty());
            return;
        }
        compareError(*call, QuorixError::status(500));
        QCOMPARE(fake_.requests().size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(fake_.requests().first().body).object();
        // JSON numbers are doubles; the declared size must equal the file size exactly, up to
        // 52,428,800.
        QCOMPARE(qint64(body.value(QStringLiteral("bytes")).toDouble()), bytes);
        QCOMPARE(body.value(QStringLiteral("description")).toString().size(), units);
    }

    void diagnosticsRequests_data()
    {
        QTest::addColumn<std::optional<QString>>("session");
        QTest::addColumn<std::optional<QString>>("category");
        QTest::newRow("signed in, with category") << std::optional<QString>(QStringLiteral("S-TOKEN"))
                                                  << std::optional<QString>(QStringLiteral("scanner"));
        QTest::newRow("signed out, no category") << std::optional<QString>() << std::optional<QString>();
    }

    void diagnosticsRequests()
    {
        QFETCH(std::optional<QString>, session);
        QFETCH(std::optional<QString>, category);
        QTemporaryDir dir;
        // 5000 bytes of real content are read back, so the PUT body can be compared byte for byte.
        const QString archive = QString::fromUtf8(tempArchive(dir, 5000));
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        fake_.answer("POST", kRoot + "/diagnostics", answer(200, kTicket));
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", answer(200, kReceipt));
        const auto call = run(client().sendDiagnostics(archive, QStringLiteral("It broke."), QString(), kDevice, session, category));
        QCOMPARE(call->value<DiagnosticReceipt>()->reference, QStringLiteral("REF-9"));
        QCOMPARE(fake_.requests().size(), 2);
        const auto &report = fake_.requests()[0];
        // The report carries the session as a bearer only when one is given; signed out, there is
        // no Authorization header.
        QCOMPARE(report.header("authorization"), session ? std::optional<QByteArray>("Bearer " + session->toUtf8()) : std::nullopt);
        const QJsonObject body = QJsonDocument::fromJson(report.body).object();
        // These keys are always present; "category" is added only when one is passed, and the list
        // is sorted to match keysOf.
        QStringList keys{"bytes", "description", "deviceID", "email", "model", "osVersion"};
        if (category)
            keys << QStringLiteral("category");
        keys.sort();
        QCOMPARE(keysOf(report.body), keys);
        // An empty email is sent as the key with an empty value, not left out.
        QCOMPARE(body.value(QStringLiteral("email")).toString(QStringLiteral("absent")), QString());
        QCOMPARE(transport_->sent[0].timeoutSeconds, 12.0);
        const auto &put = fake_.requests()[1];
        QCOMPARE(put.method, QByteArray("PUT"));
        // The PUT uses the ticket's upload token, not the session token.
        QCOMPARE(put.header("authorization"), QByteArray("Bearer UPLOAD-SECRET"));
        QCOMPARE(put.header("content-type"), QByteArray("application/zip"));
        QCOMPARE(put.header("content-length"), QByteArray("5000"));
        QCOMPARE(put.body, content);
        // The report uses the 12 s limit and the archive PUT uses 8 s.
        QCOMPARE(transport_->sent[1].timeoutSeconds, 8.0);
    }

    void diagnosticsRetry_data()
    {
        // Status 0 makes the fake break the answer off instead of sending one.
        QTest::addColumn<int>("first");  // 0: the answer breaks off
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("puts");
        QTest::addColumn<int>("failure"); // 0: receipt; -1: transport failure
        // Rows: 502, 503, 504 and a broken answer are retried once; 500 and 413 fail after a
        // single PUT, so their second scripted answer goes unused.
        QTest::newRow("503 then 200") << 503 << 200 << 2 << 0;
        QTest::newRow("502 then 200") << 502 << 200 << 2 << 0;
        QTest::newRow("504 then 200") << 504 << 200 << 2 << 0;
        QTest::newRow("broken answer then 200") << 0 << 200 << 2 << 0;
        QTest::newRow("503 twice") << 503 << 503 << 2 << 503;
        QTest::newRow("broken answer twice") << 0 << 0 << 2 << -1;
        QTest::newRow("500") << 500 << 200 << 1 << 500;
        QTest::newRow("413") << 413 << 200 << 1 << 413;
    }

    void diagnosticsRetry()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, puts);
        QFETCH(int, failure);
        QTemporaryDir dir;
        const QString archive = QString::fromUtf8(tempArchive(dir, 3000));
        // A scripted PUT answer: a 200 carries the receipt, other statuses carry "{}", and status
        // 0 breaks the answer off.
        const auto scripted = [](int status) {
            QuorixFakeService::Answer a = answer(status, status == 200 ? kReceipt : QByteArray("{}"));
            a.breakOff = status == 0;
            return a;
        };
        fake_.answer("POST", kRoot + "/diagnostics", answer(200, kTicket));
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", scripted(first));
        fake_.answer("PUT", kRoot + "/diagnostics/T-1/archive", scripted(second));
        const auto call = run(client().sendDiagnostics(archive, QString(), QString(), kDevice, std::nullopt, std::nullopt));
        if (failure == 0)
            QCOMPARE(call->value<DiagnosticReceipt>()->id, QStringLiteral("R-1"));
        else if (failure == -1)
            compareError(*call, QuorixError::transport(QStringLiteral("unavailable")));
        else
            compareError(*call, QuorixError::status(failure));
        // The report POST plus each PUT attempt.
        QCOMPARE(fake_.requests().size(), 1 + puts);
        for (int i = 1; i <= puts; ++i)
            QCOMPARE(fake_.requests()[i].body.size(), 3000);
        // The retry line appears once per retry, so one fewer time than the number of PUTs.
        QCOMPARE(texts().count(QStringLiteral("Diagnostic archive REF-9 upload failed; trying once more")), puts - 1);
    }

    void refusedTicketIsNotRetried_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("empty") << QByteArray("");
    }

    // A ticket whose id cannot form one path segment ends as an invalid response after the report,
    // with no PUT and no retry.
    void refusedTicketIsNotRetried()
    {
        QFETCH(QByteArray, id);
        QTemporaryDir dir;
        const QString archive = QString::fromUtf8(tempArchive(dir, 100));
        fake_.answer("POST", kRoot + "/diagnostics",
                     answer(200, R"({"id":")" + id + R"(","reference":"R","uploadToken":"U"})"));
        const auto call = run(client().sendDiagnostics(archive, QString(), QString(), kDevice, std::nullopt, std::nullopt));
        compareError(*call, QuorixError::invalidResponse());
        QCOMPARE(fake_.requests().size(), 1);
        QCOMPARE(transport_->sent.size(), size_t(1));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, whose event loop the signal waits
// and network exchanges need.
QTEST_GUILESS_MAIN(tst_QuorixClient)
#include "tst_QuorixClient.moc"
