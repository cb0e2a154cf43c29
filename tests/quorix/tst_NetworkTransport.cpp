#include "QuorixFakeService.h"

#include "QuorixTransport/NetworkTransport.h"
#include "QuorixTransport/UploadFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWait = 20000;
// The request's time-out of the uploads that keep progressing: the longest a connection and its
// TLS handshake may take on a loaded machine before the first sign of progress, and many times
// the gap between two signs of progress (about 0.25 s for a body taken slowly, 0.1 s for an
// answer that arrives slowly).
constexpr double kUploadTimeout = 2.0;
// The pace of a body the fake takes slowly, in bytes per second. With this test's send buffers of
// 64 KiB at the most, the client's upload shows progress about every 0.1 s.
constexpr qint64 kSlowPace = 256 * 1024;

// Uploads that keep progressing need the client's progress to follow the fake's pace. The kernel
// would take up to tcp_wmem's largest send buffer (4 MiB by default) of a body at once, leaving
// the client without any sign of progress for seconds however steadily the fake reads. In this
// test's own network namespace (and only there: never on a machine's real one) TCP buffers are
// kept to 64 KiB at the most.
bool limitTcpBuffers(QString *why)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.size() != 1 || !(interfaces.first().flags() & QNetworkInterface::IsLoopBack)) {
        *why = QStringLiteral("run inside tests/netns-run (the test command does): this test sets its namespace's TCP buffers");
        return false;
    }
    for (const char *name : {"tcp_wmem", "tcp_rmem"}) {
        QFile sysctl(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
        if (!sysctl.open(QIODevice::WriteOnly) || sysctl.write("4096 16384 65536\n") < 0 || !sysctl.flush()) {
            *why = QStringLiteral("cannot set %1: %2").arg(QLatin1String(name), sysctl.errorString());
            return false;
        }
    }
    return true;
}

} // namespace

class tst_NetworkTransport : public QObject
{
    Q_OBJECT

private:
    QuorixFakeService fake_;
    std::unique_ptr<NetworkTransport> transport_;

    TransportRequest request(const QByteArray &method, const QByteArray &path, double timeout = 12.0) const
    {
        return requestTo(fake_, method, path, timeout);
    }

    static TransportRequest requestTo(const QuorixFakeService &fake, const QByteArray &method, const QByteArray &path,
                                      double timeout)
    {
        TransportRequest r;
        r.url = fake.baseUrl();
        r.url.setPath(QString::fromLatin1(path));
        r.method = method;
        r.timeoutSeconds = timeout;
        return r;
    }

    // A file of `bytes` bytes to upload, in `dir`.
    static std::shared_ptr<UploadFile> makeUpload(const QTemporaryDir &dir, qint64 bytes)
    {
        const QString path = dir.filePath(QStringLiteral("archive.zip"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(bytes, 'z')) != bytes)
            return nullptr;
        f.close();
        return UploadFile::open(path);
    }

    // An upload that keeps progressing for about `seconds` and is answered with 200: either the
    // fake takes the body slowly and answers once it has it all, or it takes a small body at once
    // and sends its answer one byte every 100 ms. On a fake of its own, so that nothing of an
    // earlier upload is still being read beside it; with a body of about a megabyte, so that no
    // TLS work of any size competes with the client on a loaded machine.
    struct SlowUpload
    {
        QuorixFakeService fake;
        QTemporaryDir dir;
        QByteArray path;
        std::shared_ptr<UploadFile> file;
        QByteArray answerBody;
    };

    static std::unique_ptr<SlowUpload> slowUpload(bool bodyTakenSlowly, double seconds)
    {
        auto upload = std::make_unique<SlowUpload>();
        if (!upload->fake.start()) {
            qWarning("%s", qPrintable(upload->fake.errorString()));
            return nullptr;
        }
        upload->path = "/slow-upload/" + QByteArray(bodyTakenSlowly ? "body" : "answer");
        QuorixFakeService::Answer answer = QuorixFakeService::json(200, "{}");
        qint64 bytes = 4096;
        if (bodyTakenSlowly) {
            bytes = qint64(seconds * kSlowPace);
            upload->fake.readSlowly(kSlowPace, bytes);
        } else {
            answer.body = QByteArray(int(seconds * 10), 'd');
            answer.dripMs = 100;
            upload->answerBody = answer.body;
        }
        upload->fake.answer("PUT", upload->path, answer);
        upload->file = makeUpload(upload->dir, bytes);
        return upload->file ? std::move(upload) : nullptr;
    }

    // PUTs the file to `path`; the outcome and how long it took.
    std::pair<std::unique_ptr<TransportExchange>, qint64> timedUpload(QuorixTransport &transport,
                                                                      const QuorixFakeService &fake,
                                                                      const QByteArray &path, double timeout,
                                                                      std::shared_ptr<UploadFile> upload)
    {
        TransportRequest r = requestTo(fake, "PUT", path, timeout);
        r.setHeader("Content-Length", QByteArray::number(upload->size()));
        QElapsedTimer clock;
        clock.start();
        auto ex = exchange(transport, r, std::move(upload));
        return {std::move(ex), clock.elapsed()};
    }

    static void progressRows()
    {
        QTest::addColumn<bool>("bodyTakenSlowly");
        QTest::newRow("the body is taken slowly") << true;
        QTest::newRow("the answer arrives slowly") << false;
    }

    // Sends and waits for the one outcome.
    std::unique_ptr<TransportExchange> exchange(QuorixTransport &transport, const TransportRequest &r,
                                                std::shared_ptr<UploadFile> file = nullptr)
    {
        std::unique_ptr<TransportExchange> ex(transport.send(r, std::move(file)));
        QSignalSpy done(ex.get(), &TransportExchange::finished);
        if (!done.wait(kWait))
            qWarning("exchange did not finish");
        return ex;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        QVERIFY2(limitTcpBuffers(&why), qPrintable(why));
        QVERIFY2(fake_.start(), qPrintable(fake_.errorString()));
        transport_ = std::make_unique<NetworkTransport>(NetworkTransport::Settings{fake_.caCertificates()});
    }

    void init()
    {
        fake_.clearRequests();
        fake_.readSlowly(0, 0);
    }

    void responseHeadersAreLowerCased()
    {
        fake_.answer("GET", "/headers", QuorixFakeService::json(200, R"({"a":1})", {{"ETag", "\"v7\""}, {"X-Odd", "1"}}));
        const auto ex = exchange(*transport_, request("GET", "/headers"));
        QVERIFY(ex->response());
        const TransportResponse &r = *ex->response();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray(R"({"a":1})"));
        QCOMPARE(r.headers.value(QStringLiteral("etag")), QStringLiteral("\"v7\""));
        QCOMPARE(r.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
        for (const QString &name : r.headers.keys())
            QCOMPARE(name, name.toLower());
        QCOMPARE(r.header(QStringLiteral("ETag")), QStringLiteral("\"v7\""));
        QCOMPARE(r.header(QStringLiteral("ETAG")), QStringLiteral("\"v7\""));
        QCOMPARE(r.header(QStringLiteral("etag")), QStringLiteral("\"v7\""));
        QCOMPARE(r.header(QStringLiteral("missing")), std::nullopt);
    }

    void responseValue()
    {
        const TransportResponse twoCases(200, {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}}, {});
        QCOMPARE(twoCases.headers.size(), 1);
        QCOMPARE(twoCases.header(QStringLiteral("a")), QStringLiteral("1"));
        const TransportResponse one(200, {{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("Y"), QStringLiteral("2")}}, "b");
        const TransportResponse other(200, {{QStringLiteral("y"), QStringLiteral("2")}, {QStringLiteral("X"), QStringLiteral("1")}}, "b");
        QCOMPARE(one, other);
        QVERIFY(!(one == TransportResponse(201, {{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), QStringLiteral("2")}}, "b")));
    }

    void redirectIsReturnedNotFollowed()
    {
        QuorixFakeService::Answer moved;
        moved.status = 302;
        moved.headers = {{"Location", fake_.baseUrl().toString().toLatin1() + "/elsewhere"}, {"Set-Cookie", "s=1; Path=/"}};
        moved.body = "moved";
        fake_.answer("GET", "/moved", moved);
        const auto ex = exchange(*transport_, request("GET", "/moved"));
        QVERIFY(ex->response());
        QCOMPARE(ex->response()->status, 302);
        QVERIFY(ex->response()->header(QStringLiteral("location"))->endsWith(QLatin1String("/elsewhere")));
        QCOMPARE(ex->response()->body, QByteArray("moved"));
        QTest::qWait(200);
        QCOMPARE(fake_.requests().size(), 1);
    }

    // Nothing lives from one exchange to the next: no cookie goes back, no connection is reused.
    void noStateBetweenExchanges()
    {
        fake_.answer("GET", "/cookie", QuorixFakeService::json(200, "{}", {{"Set-Cookie", "session=abc; Path=/"}}));
        fake_.answer("GET", "/cookie", QuorixFakeService::json(200, "{}"));
        QVERIFY(exchange(*transport_, request("GET", "/cookie"))->response());
        QVERIFY(exchange(*transport_, request("GET", "/cookie"))->response());
        QCOMPARE(fake_.requests().size(), 2);
        QCOMPARE(fake_.requests()[1].header("cookie"), std::nullopt);
        QVERIFY(fake_.requests()[0].connection != fake_.requests()[1].connection);
    }

    void requestIsSentAsGiven()
    {
        fake_.answer("POST", "/echo", QuorixFakeService::json(201, "{}"));
        TransportRequest r = request("POST", "/echo");
        r.setHeader("X-One", "1");
        r.setHeader("content-type", "text/plain");
        r.setHeader("Content-Type", "application/json");
        r.body = R"({"k":"v"})";
        const auto ex = exchange(*transport_, r);
        QVERIFY(ex->response());
        QCOMPARE(ex->response()->status, 201);
        const auto &seen = fake_.requests().last();
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.body, QByteArray(R"({"k":"v"})"));
        QCOMPARE(seen.header("x-one"), QByteArray("1"));
        QCOMPARE(seen.count("content-type"), 1);
        QCOMPARE(seen.header("content-type"), QByteArray("application/json"));
    }

    void answerSizeIsCapped_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("withoutLength");
        QTest::addColumn<bool>("accepted");
        const int cap = 4 * 1024 * 1024;
        QTest::newRow("cap, declared") << cap << false << true;
        QTest::newRow("over cap, declared") << cap + 1 << false << false;
        QTest::newRow("cap, undeclared") << cap << true << true;
        QTest::newRow("over cap, undeclared") << cap + 1 << true << false;
    }

    void answerSizeIsCapped()
    {
        QFETCH(int, bytes);
        QFETCH(bool, withoutLength);
        QFETCH(bool, accepted);
        QuorixFakeService::Answer big;
        big.body = QByteArray(bytes, 'x');
        big.withoutLength = withoutLength;
        const QByteArray path = "/big/" + QByteArray::number(bytes) + (withoutLength ? "/undeclared" : "/declared");
        fake_.answer("GET", path, big);
        const auto ex = exchange(*transport_, request("GET", path));
        QVERIFY(ex->isFinished());
        if (accepted) {
            QVERIFY(ex->response());
            QCOMPARE(ex->response()->body.size(), bytes);
        } else {
            QVERIFY(ex->error());
            QCOMPARE(ex->error()->kind, TransportError::Kind::answerTooLarge);
        }
    }

    // The network layer calls both a time-out and a cancellation "cancelled"; the transport tells
    // them apart from its own record.
    void timeoutAndCancellationAreDistinct()
    {
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("GET", "/stall", stall);

        QElapsedTimer clock;
        clock.start();
        const auto timedOut = exchange(*transport_, request("GET", "/stall", 0.6));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(timedOut->error());
        QCOMPARE(timedOut->error()->kind, TransportError::Kind::timedOut);
        QVERIFY2(elapsed >= 550 && elapsed < 6000, qPrintable(QString::number(elapsed)));

        // On a loaded machine the first request may be abandoned before the fake has read it all,
        // so count from here: the second request is in flight once the fake holds one more.
        const qsizetype before = fake_.requests().size();
        std::unique_ptr<TransportExchange> ex(transport_->send(request("GET", "/stall", 30), nullptr));
        QSignalSpy done(ex.get(), &TransportExchange::finished);
        QTRY_VERIFY_WITH_TIMEOUT(fake_.requests().size() > before, kWait);
        ex->cancel();
        QVERIFY(done.wait(kWait));
        QCOMPARE(done.size(), 1);
        QVERIFY(ex->error());
        QCOMPARE(ex->error()->kind, TransportError::Kind::cancelled);
        const QString text = ex->error()->safeDescription();
        QVERIFY(!text.contains(QLatin1String("127.0.0.1")));
        QCOMPARE(text, QStringLiteral("TransportError.cancelled (QNetworkReply 0)"));
    }

    // A service that keeps sending, slowly, never trips the idle limit; the whole-exchange limit
    // still ends the exchange.
    void wholeExchangeLimit()
    {
        QuorixFakeService::Answer drip;
        drip.body = QByteArray(1000, 'd');
        drip.dripMs = 150;
        fake_.answer("GET", "/drip", drip);
        QElapsedTimer clock;
        clock.start();
        const auto ex = exchange(*transport_, request("GET", "/drip", 1.0));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(ex->error());
        QCOMPARE(ex->error()->kind, TransportError::Kind::timedOut);
        QVERIFY2(elapsed >= 950 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    }

    // Qt answers 401 and 407 with error codes of its own (and asks for credentials first); the
    // service's status and body still come back as an answer like any other status.
    void authenticationAnswersAreStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("challengeName");
        QTest::addColumn<QByteArray>("challenge");
        QTest::newRow("401") << 401 << QByteArray() << QByteArray();
        QTest::newRow("401 bearer challenge") << 401 << QByteArray("WWW-Authenticate") << QByteArray("Bearer");
        QTest::newRow("401 basic challenge") << 401 << QByteArray("WWW-Authenticate") << QByteArray("Basic realm=\"q\"");
        QTest::newRow("407") << 407 << QByteArray() << QByteArray();
        QTest::newRow("407 proxy challenge") << 407 << QByteArray("Proxy-Authenticate") << QByteArray("Basic realm=\"p\"");
    }
    void authenticationAnswersAreStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, challengeName);
        QFETCH(QByteArray, challenge);
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!challengeName.isEmpty())
            headers.emplace_back(challengeName, challenge);
        // A path of the row's own: the fake keeps answering a path with its last answer.
        const QByteArray path = "/auth/" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
        fake_.answer("POST", path, QuorixFakeService::json(status, R"({"reason":"session"})", headers));
        TransportRequest r = request("POST", path);
        r.body = "{}";
        r.setHeader("Authorization", "Bearer token-1");
        const auto ex = exchange(*transport_, r);
        QVERIFY2(ex->response(), ex->error() ? qPrintable(ex->error()->safeDescription()) : "no outcome");
        QCOMPARE(ex->response()->status, status);
        QCOMPARE(ex->response()->body, QByteArray(R"({"reason":"session"})"));
        // Asked once, never again with credentials of Qt's own.
        QCOMPARE(fake_.requests().size(), 1);
    }

    // An upload has two limits: the request's time-out between any two signs of progress, and a
    // whole-exchange limit sized by the file, far above it. Progress either way, a body the
    // service takes slowly or an answer that arrives slowly, for longer than the request's
    // time-out, keeps the exchange going to its end.
    void uploadOutlastsTheRequestTimeoutWhileItProgresses_data() { progressRows(); }

    void uploadOutlastsTheRequestTimeoutWhileItProgresses()
    {
        QFETCH(bool, bodyTakenSlowly);
        const auto upload = slowUpload(bodyTakenSlowly, 4.0);
        QVERIFY(upload);
        NetworkTransport transport(NetworkTransport::Settings{upload->fake.caCertificates()});
        const auto [ex, elapsed] = timedUpload(transport, upload->fake, upload->path, kUploadTimeout, upload->file);
        QVERIFY2(ex->response(), ex->error() ? qPrintable(ex->error()->safeDescription()) : "no outcome");
        QCOMPARE(ex->response()->status, 200);
        QCOMPARE(upload->fake.requests().size(), 1);
        QCOMPARE(upload->fake.requests()[0].body.size(), upload->file->size());
        QCOMPARE(ex->response()->body, bodyTakenSlowly ? QByteArray("{}") : upload->answerBody);
        // Well past the request's time-out: neither limit was the request's.
        QVERIFY2(elapsed >= 3500, qPrintable(QString::number(elapsed)));
    }

    // Silence ends an upload after the request's time-out, long before the whole-exchange limit.
    void silentUploadEndsAtTheRequestTimeout()
    {
        QTemporaryDir dir;
        const auto upload = makeUpload(dir, 4096);
        QVERIFY(upload);
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("PUT", "/stalled-upload", stall);
        const auto [silent, waited] = timedUpload(*transport_, fake_, "/stalled-upload", 1.0, upload);
        QVERIFY(silent->error());
        QCOMPARE(silent->error()->kind, TransportError::Kind::timedOut);
        QVERIFY2(waited >= 950 && waited < 20000, qPrintable(QString::number(waited)));
    }

    // Progress either way never lets an upload outlast its whole-exchange limit: it ends as a
    // time-out at that limit.
    void uploadWholeExchangeLimit_data() { progressRows(); }

    void uploadWholeExchangeLimit()
    {
        QFETCH(bool, bodyTakenSlowly);
        const double limit = 3.0;
        const auto upload = slowUpload(bodyTakenSlowly, 4.5);
        QVERIFY(upload);
        NetworkTransport::Settings settings{upload->fake.caCertificates()};
        settings.uploadTimeLimitSeconds = limit;
        NetworkTransport limited(settings);
        const auto [ex, elapsed] = timedUpload(limited, upload->fake, upload->path, kUploadTimeout, upload->file);
        QVERIFY2(ex->error(), "the upload outlasted its whole-exchange limit");
        QCOMPARE(ex->error()->kind, TransportError::Kind::timedOut);
        QVERIFY2(elapsed >= qint64(limit * 1000) && elapsed < 8000, qPrintable(QString::number(elapsed)));
    }

    void untrustedServiceIsRefused()
    {
        NetworkTransport systemOnly;
        fake_.answer("GET", "/trust", QuorixFakeService::json(200, "{}"));
        const auto ex = exchange(systemOnly, request("GET", "/trust"));
        QVERIFY(ex->error());
        QCOMPARE(ex->error()->kind, TransportError::Kind::failed);
        QCOMPARE(ex->error()->networkError, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY(fake_.requests().isEmpty());
    }

    void unsafeRequestsAreRefused_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain http") << QUrl(QStringLiteral("http://127.0.0.1:9/x")) << QByteArray("v");
        QTest::newRow("no url") << QUrl() << QByteArray("v");
        QTest::newRow("line break in a field") << QUrl(QStringLiteral("https://127.0.0.1:9/x")) << QByteArray("v\r\nX-Evil: 1");
    }

    void unsafeRequestsAreRefused()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, value);
        TransportRequest r;
        r.url = url;
        r.setHeader("X-Field", value);
        const auto ex = exchange(*transport_, r);
        QVERIFY(ex->error());
        QCOMPARE(ex->error()->kind, TransportError::Kind::refusedRequest);
    }

    // The upload sends exactly the bytes measured when the file was opened, from that handle,
    // as often as it is sent; growth of the file afterwards changes nothing.
    void uploadSendsTheOpenedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive.zip"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray content = QByteArray("PK\x05\x06") + QByteArray(70000, 'z');
        f.write(content);
        f.flush();
        const auto upload = UploadFile::open(path);
        QVERIFY(upload);
        QCOMPARE(upload->size(), content.size());
        f.write("grown later");
        f.close();

        fake_.answer("PUT", "/upload", QuorixFakeService::json(200, "{}"));
        TransportRequest r = request("PUT", "/upload", 8);
        r.body = "ignored";
        r.setHeader("Content-Length", QByteArray::number(upload->size()));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto ex = exchange(*transport_, r, upload);
            QVERIFY(ex->response());
            QCOMPARE(fake_.requests().last().body, content);
        }
        QCOMPARE(fake_.requests().size(), 2);
        QVERIFY(!UploadFile::open(dir.filePath(QStringLiteral("missing.zip"))));
        QVERIFY(!UploadFile::open(dir.path()));
    }

    void uploadTimeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::newRow("unknown") << qint64(0) << 60.0;
        QTest::newRow("1,000,000") << qint64(1000000) << 60.0;
        QTest::newRow("1,966,080") << qint64(1966080) << 60.0;
        QTest::newRow("3,276,800") << qint64(3276800) << 100.0;
        QTest::newRow("52,428,800") << qint64(52428800) << 1600.0;
        QTest::newRow("50,000,000") << qint64(50000000) << 50000000.0 / 32768.0;
    }

    void uploadTimeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QCOMPARE(NetworkTransport::resourceTimeout(bytes), seconds);
        QCOMPARE(NetworkTransport::resourceTimeout(QStringLiteral("/nonexistent/file")), 60.0);
    }
};

QTEST_GUILESS_MAIN(tst_NetworkTransport)
#include "tst_NetworkTransport.moc"
