/*
 * Drives AccountModel::sendDiagnostics against a local fake HTTPS service, then checks the
 * requests it recorded and the log lines captured meanwhile. Each test starts from init, which
 * resets the fake and answers the report POST with a ticket id and an upload token; each test adds
 * its own answers for the archive PUT. Rig joins a NetworkTransport that trusts the fake's
 * certificates to a model whose store starts with the given account. It also makes the archive
 * file in its own temporary directory.
 */
#include "AccountTestSupport.h"
#include "QuorixFakeService.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixTransport/QuorixCall.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace AccountTest;

namespace {

// Thirty seconds, the upper bound for every call or signal wait in this file.
constexpr int kWait = 30000;
const QByteArray kReport = "/pexora/v1/diagnostics";
const QByteArray kArchive = "/pexora/v1/diagnostics/ticket-1/archive";
const QByteArray kReceipt = R"({"id":"ticket-1","reference":"REF-42","receivedAt":"2026-12-14T02:00:00Z"})";

} // namespace

// The account model's support upload over real HTTPS: its input limits, its one retry of the
// archive, and what it sends and logs.
class tst_AccountSupportUpload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fake.start(), qPrintable(m_fake.errorString())); }
    void init()
    {
        m_fake.reset();
        // The report POST comes first, and its id is the ticket named in kArchive, the path the
        // PUT answers below are registered for.
        m_fake.answer("POST", kReport,
                      QuorixFakeService::json(200, R"({"id":"ticket-1","reference":"REF-42","uploadToken":"up-1"})"));
    }

    void limitsRefuseBeforeSending_data()
    {
        QTest::addColumn<qint64>("archiveBytes");
        QTest::addColumn<int>("descriptionUnits");
        QTest::addColumn<int>("error");
        // 21 bytes are refused as empty while 22 pass, which is why the description row uses a
        // 22-byte archive.
        QTest::newRow("21-byte archive") << qint64(21) << 10 << int(DiagnosticsInputError::Case::emptyArchive);
        QTest::newRow("missing archive") << qint64(-1) << 10 << int(DiagnosticsInputError::Case::emptyArchive);
        // 50 MiB is 52428800 bytes, so this is the first size refused.
        QTest::newRow("archive above 50 MiB")
            << qint64(52428801) << 10 << int(DiagnosticsInputError::Case::archiveTooLarge);
        // QString(descriptionUnits, 'd') has exactly that many UTF-16 units, so 4001 is one past
        // the limit.
        QTest::newRow("description above 4000 units")
            << qint64(22) << 4001 << int(DiagnosticsInputError::Case::descriptionTooLong);
    }
    void limitsRefuseBeforeSending()
    {
        QFETCH(qint64, archiveBytes);
        QFETCH(int, descriptionUnits);
        QFETCH(int, error);
        Rig rig(this);
        const QString path = rig.archive(archiveBytes);
        // The refusal arrives through the finished call, and the last check shows that no request
        // reached the fake.
        std::unique_ptr<QuorixCall> call(rig.model->sendDiagnostics(path, QString(descriptionUnits, u'd'), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(call->isFinished(), kWait);
        QCOMPARE(call->inputError(), std::optional(DiagnosticsInputError(DiagnosticsInputError::Case(error))));
        QVERIFY(m_fake.requests().isEmpty());
    }

    void uploadRetriesTheArchiveOnce_data()
    {
        QTest::addColumn<QList<int>>("archiveAnswers");
        QTest::addColumn<int>("puts");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("first try") << QList<int>{200} << 1 << true;
        QTest::newRow("503, then received") << QList<int>{503, 200} << 2 << true;
        // There is only one retry: the third answer is never asked for, so the second 503 ends the
        // call in error.
        QTest::newRow("503 twice") << QList<int>{503, 503, 200} << 2 << false;
        // A 400 ends the upload at once, and the queued 200 stays unused.
        QTest::newRow("400 is not retried") << QList<int>{400, 200} << 1 << false;
    }
    void uploadRetriesTheArchiveOnce()
    {
        QFETCH(QList<int>, archiveAnswers);
        QFETCH(int, puts);
        QFETCH(bool, succeeds);
        // Answers are registered in the order the PUTs should receive them; only a 200 carries a
        // receipt body.
        for (int status : archiveAnswers)
            m_fake.answer("PUT", kArchive, QuorixFakeService::json(status, status == 200 ? kReceipt : "{}"));
        LogCapture log;
        Rig rig(this, account());
        std::unique_ptr<QuorixCall> call(
            rig.model->sendDiagnostics(rig.archive(64), QStringLiteral("it broke"), QString(), QStringLiteral("bug")));
        // The outcome is set before `finished` is delivered (queued), and the model logs from that
        // signal: wait for the signal itself.
        QSignalSpy finished(call.get(), &QuorixCall::finished);
        QVERIFY(finished.wait(kWait));

        QList<QByteArray> paths;
        for (const QuorixFakeService::Request &request : m_fake.requests())
            paths << request.path();
        QCOMPARE(paths.count(kArchive), puts);
        // The first recorded request is the report POST. It carries the stored token as a bearer
        // and the category in its JSON body.
        QCOMPARE(m_fake.requests().constFirst().header("authorization"), std::optional<QByteArray>("Bearer token-1"));
        const QJsonObject body = QJsonDocument::fromJson(m_fake.requests().constFirst().body).object();
        QCOMPARE(body.value(QStringLiteral("category")).toString(), QStringLiteral("bug"));
        QVERIFY(log.contains(QStringLiteral("Sending a diagnostic archive: device device-i, signed in = true, "
                                            "reply address given = false")));
        if (succeeds) {
            QCOMPARE(call->value<DiagnosticReceipt>()->reference, QStringLiteral("REF-42"));
            QVERIFY(log.contains(QStringLiteral("Diagnostic archive received by the service: reference REF-42")));
        } else {
            QVERIFY(call->error());
            QVERIFY(!log.contains(QStringLiteral("received by the service")));
        }
        // Neither the description text nor the token may appear in any log line, whatever the
        // outcome.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("it broke")) && !line.contains(QStringLiteral("token-1")),
                     qPrintable(line));
    }

    void signedOutUploadCarriesNoBearer()
    {
        m_fake.answer("PUT", kArchive, QuorixFakeService::json(200, kReceipt));
        LogCapture log;
        // An empty token stands for a signed-out account. Uploads stay enabled, and only the
        // bearer header is left out.
        Rig rig(this, account(QStringLiteral("acc-12345678-x"), QString()));
        QVERIFY(rig.model->supportUploadsEnabled());
        std::unique_ptr<QuorixCall> call(
            rig.model->sendDiagnostics(rig.archive(64), QStringLiteral("d"), QStringLiteral("me@example.com")));
        QSignalSpy finished(call.get(), &QuorixCall::finished);
        QVERIFY(finished.wait(kWait));
        QVERIFY(call->value<DiagnosticReceipt>());
        QVERIFY(!m_fake.requests().constFirst().header("authorization"));
        QVERIFY(log.contains(QStringLiteral("signed in = false, reply address given = true")));
        // The reply address is logged only as given or not given, never as text.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("me@example.com")), qPrintable(line));
    }

private:
    struct Rig {
        QTemporaryDir dir;
        std::unique_ptr<AccountModel> model;

        explicit Rig(tst_AccountSupportUpload *test, std::optional<StoredAccount> stored = std::nullopt)
        {
            auto transport =
                std::make_shared<NetworkTransport>(NetworkTransport::Settings{test->m_fake.caCertificates()});
            model = makeModel(client(transport, identity(), test->m_fake.baseUrl()),
                              std::make_shared<RecordingStore>(std::move(stored)), freshDefaults(dir));
        }
        // An archive of `bytes` bytes (sparse when large); negative: a path where none exists.
        QString archive(qint64 bytes)
        {
            // The same file name is reused, so any earlier archive is removed first; that way a
            // negative size really leaves no file.
            const QString path = dir.filePath(QStringLiteral("logs.zip"));
            QFile::remove(path);
            if (bytes >= 0) {
                QFile file(path);
                // resize on a freshly opened file sets its length without writing data. A failed
                // open or resize returns an empty path instead.
                if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes))
                    return {};
            }
            return path;
        }
    };

    QuorixFakeService m_fake;
};

QTEST_GUILESS_MAIN(tst_AccountSupportUpload)
#include "tst_AccountSupportUpload.moc"
