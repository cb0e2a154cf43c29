/*
 * Runs the account model's check-in over real HTTPS against a local fake service. Each test
 * scripts the fake's answer for the check-in path and builds a model whose transport accepts the
 * fake's certificates. It then checks both the request the fake recorded and the state the model
 * took from the answer. The fake is started once for the class and reset before each test, so each
 * test expects exactly one recorded request.
 */
#include "AccountTestSupport.h"
#include "QuorixFakeService.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixTransport/NetworkTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace AccountTest;
using namespace std::chrono_literals;

// The account model's check-in over real HTTPS against the fake service.
class tst_AccountCheckIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fake.start(), qPrintable(m_fake.errorString())); }
    void init() { m_fake.reset(); }
    void checkInSendsTheExactRequest();
    void loopAppliesTheAnswer();

private:
    std::unique_ptr<AccountModel> makeModel(std::shared_ptr<RecordingStore> store)
    {
        // Given the fake's CA certificates so the TLS handshake with it succeeds; without them the
        // check-in fails before any request is recorded.
        auto transport = std::make_shared<NetworkTransport>(NetworkTransport::Settings{m_fake.caCertificates()});
        // The client points at the fake's base URL, and the defaults live under m_dir, a temporary
        // directory owned by the test object.
        return AccountTest::makeModel(client(transport, identity(), m_fake.baseUrl()), std::move(store),
                                      freshDefaults(m_dir));
    }

    QuorixFakeService m_fake;
    QTemporaryDir m_dir;
};

void tst_AccountCheckIn::checkInSendsTheExactRequest()
{
    // The answer has a valid session and an account summary whose e-mail differs from the stored
    // one, so the test can see the summary taken over.
    m_fake.answer("POST", "/pexora/v1/devices/check-in",
                  QuorixFakeService::json(200, R"({"isPrerelease":false,"productionVersion":"1.3","session":"valid",)"
                                               R"("account":{"accountID":"acc-12345678-x","email":"new@example.com","name":"Ann"}})"));
    // The store starts with the helper's account, whose token the request must carry as a bearer.
    auto store = std::make_shared<RecordingStore>(account());
    std::unique_ptr<AccountModel> model = makeModel(store);
    std::optional<bool> result;
    // A zero minimum interval lets the check-in run however recently the last one ended.
    model->checkIn(0ns, [&](bool ok) { result = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
    QVERIFY(*result);

    QCOMPARE(m_fake.requests().size(), 1);
    const QuorixFakeService::Request &request = m_fake.requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), QByteArray("/pexora/v1/devices/check-in"));
    QCOMPARE(request.header("authorization"), std::optional<QByteArray>("Bearer token-1"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The body is compared as a whole object, so an extra or missing key fails the test.
    QCOMPARE(body, (QJsonObject{{QStringLiteral("deviceID"), QStringLiteral("device-identifier-1")},
                                {QStringLiteral("model"), QStringLiteral("Model1,1")},
                                {QStringLiteral("osVersion"), QStringLiteral("debian 12")},
                                {QStringLiteral("locale"), QStringLiteral("en_GB")}}));

    QVERIFY(model->status());
    QCOMPARE(model->status()->isPrerelease, std::optional(false));
    // A status from a live answer is final, unlike one restored from another app version's
    // snapshot.
    QVERIFY(!model->statusIsProvisional());
    QCOMPARE(model->account()->email, QStringLiteral("new@example.com"));
    // The new e-mail reached the recording store, so the summary was saved and not only held in
    // memory.
    QCOMPARE(store->stored->email, QStringLiteral("new@example.com"));
}

void tst_AccountCheckIn::loopAppliesTheAnswer()
{
    m_fake.answer("POST", "/pexora/v1/devices/check-in",
                  QuorixFakeService::json(200, R"({"isDeprecated":true,"session":"none"})"));
    std::unique_ptr<AccountModel> model = makeModel(std::make_shared<RecordingStore>());
    QSignalSpy status(model.get(), &AccountModel::statusChanged);
    model->start();
    QVERIFY(status.wait(30000));
    QCOMPARE(model->status()->isDeprecated, std::optional(true));
    QCOMPARE(m_fake.requests().size(), 1);
    // With an empty store, the loop's request carries no authorization header at all.
    QVERIFY(!m_fake.requests().constFirst().header("authorization"));
    model->stop();
}

QTEST_GUILESS_MAIN(tst_AccountCheckIn)
#include "tst_AccountCheckIn.moc"
