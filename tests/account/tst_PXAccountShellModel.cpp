#include "AccountTestSupport.h"
#include "QuorixFakeService.h"

#include "Pexora/app/PXAccountShellModel.h"
#include "Pexora/app/PXServiceStatusWait.h"
#include "QuorixAccount/InMemoryAccountStore.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixTransport/NetworkTransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace AccountTest;
using namespace std::chrono_literals;

// The shell's calls landing on the real account model, and the start-up wait ending as soon as the
// model can say something (or knows it never will).
class tst_PXAccountShellModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fake.start(), qPrintable(m_fake.errorString())); }
    void init() { m_fake.reset(); }
    void noServiceEndsTheWaitAtOnce();
    void checkInAnswerEndsTheWait();
    void provisionalStatusKeepsWaiting();
    void updateRequiredAndCallsLandOnTheModel();
    void credentialCheckLandsOnTheModel_data();
    void credentialCheckLandsOnTheModel();

private:
    std::unique_ptr<AccountModel> makeModel(const QUrl &base, std::shared_ptr<QSettings> defaults = {})
    {
        auto transport = std::make_shared<NetworkTransport>(NetworkTransport::Settings{m_fake.caCertificates()});
        return AccountTest::makeModel(client(transport, identity(), base), std::make_shared<InMemoryAccountStore>(),
                                      defaults ? defaults : freshDefaults(m_dir));
    }

    // Starts the model and a wait of `limit`; the milliseconds until the wait ended.
    static qint64 waitForStatus(PXAccountShellModel &shell, std::chrono::milliseconds limit)
    {
        PXServiceStatusWait wait(shell, limit);
        QSignalSpy finished(&wait, &PXServiceStatusWait::finished);
        QElapsedTimer clock;
        clock.start();
        shell.start();
        wait.start();
        if (!finished.wait(int(limit.count()) + 30000))
            return -1;
        return clock.elapsed();
    }

    QuorixFakeService m_fake;
    QTemporaryDir m_dir;
};

void tst_PXAccountShellModel::noServiceEndsTheWaitAtOnce()
{
    std::unique_ptr<AccountModel> model = makeModel(QUrl());
    PXAccountShellModel shell(*model);
    QVERIFY(!shell.canLearnStatus());
    const qint64 elapsed = waitForStatus(shell, 30s);
    // Far below the 30-second limit: nothing was waited for.
    QVERIFY2(elapsed >= 0 && elapsed < 10000, qPrintable(QString::number(elapsed)));
    QVERIFY(!shell.status());
}

void tst_PXAccountShellModel::checkInAnswerEndsTheWait()
{
    m_fake.answer("POST", "/pexora/v1/devices/check-in", QuorixFakeService::json(200, R"({"session":"none"})"));
    std::unique_ptr<AccountModel> model = makeModel(m_fake.baseUrl());
    PXAccountShellModel shell(*model);
    QVERIFY(shell.canLearnStatus());
    const qint64 elapsed = waitForStatus(shell, 60s);
    QVERIFY2(elapsed >= 0 && elapsed < 30000, qPrintable(QString::number(elapsed)));
    QVERIFY(shell.status());
    QVERIFY(!shell.statusIsProvisional());
    QCOMPARE(m_fake.requests().size(), 1);
    model->stop();
}

void tst_PXAccountShellModel::provisionalStatusKeepsWaiting()
{
    // A status cached by another version is shown at once but does not end the wait; the check-in does.
    auto defaults = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    defaults->clear();
    const ServiceSnapshot snapshot{ServiceStatus{}, QStringLiteral("com.vornel.Pexora"), QStringLiteral("1.2"),
                                   DistributionChannel(QStringLiteral("direct")), QDateTime::currentDateTimeUtc()};
    defaults->setValue(QStringLiteral("Pexora.serviceSnapshot"), snapshot.encode());
    QuorixFakeService::Answer slow = QuorixFakeService::json(200, R"({"session":"none"})");
    slow.stall = true;
    m_fake.answer("POST", "/pexora/v1/devices/check-in", slow);
    std::unique_ptr<AccountModel> model = makeModel(m_fake.baseUrl(), defaults);
    PXAccountShellModel shell(*model);
    QVERIFY(shell.status());
    QVERIFY(shell.statusIsProvisional());
    const qint64 elapsed = waitForStatus(shell, 1s);
    // It ran to its limit: the provisional status alone did not end it.
    QVERIFY2(elapsed >= 900, qPrintable(QString::number(elapsed)));
    QVERIFY(shell.statusIsProvisional());
    model->stop();
}

void tst_PXAccountShellModel::updateRequiredAndCallsLandOnTheModel()
{
    m_fake.answer("POST", "/pexora/v1/devices/check-in",
                  QuorixFakeService::json(200, R"({"isDeprecated":true,"session":"none"})"));
    std::unique_ptr<AccountModel> model = makeModel(m_fake.baseUrl());
    PXAccountShellModel shell(*model);
    QSignalSpy changed(&shell, &PXAccountModelInterface::statusChanged);
    QVERIFY(!shell.isUpdateRequired());
    shell.refreshOnActivation();
    QVERIFY(changed.wait(30000));
    QVERIFY(shell.isUpdateRequired());
    QCOMPARE(m_fake.requests().size(), 1);
}

void tst_PXAccountShellModel::credentialCheckLandsOnTheModel_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("kept");
    QTest::newRow("authorized") << int(AppleCredentialState::authorized) << true;
    QTest::newRow("not found") << int(AppleCredentialState::notFound) << true;
    QTest::newRow("revoked") << int(AppleCredentialState::revoked) << false;
}

// The root view's check is the model's: Apple's answer of a revoked credential forgets the account
// and ends its session on the service, as it does when the account screen checks.
void tst_PXAccountShellModel::credentialCheckLandsOnTheModel()
{
    QFETCH(int, state);
    QFETCH(bool, kept);
    ModelDoubles doubles(account());
    AccountModel::Options options;
    options.device = device();
    options.appName = QStringLiteral("Pexora");
    std::optional<QString> askedFor;
    options.appleCredentialState = [&](const QString &userID, std::function<void(AccountModel::CredentialStateResult)> done) {
        askedFor = userID;
        QTimer::singleShot(5, [done, state] { done(AppleCredentialState(state)); });
    };
    // The credential is only asked about on builds that sign in natively.
    AccountModel model(client(doubles.transport, identity(QStringLiteral("1.3"), QStringLiteral("com.vornel.Pexora"),
                                                          QStringLiteral("app-store"))),
                       doubles.store, doubles.defaults, AccountModel::Storage::withPrefix(QStringLiteral("Pexora")),
                       options);
    model.connectivityChanged(true);
    QVERIFY(model.isSignedIn());
    PXAccountShellModel shell(model);
    bool verified = false;
    shell.verifyAppleCredential([&] { verified = true; });
    QVERIFY(!verified); // never inside the call
    QTRY_VERIFY_WITH_TIMEOUT(verified, 10000);
    QCOMPARE(askedFor, std::optional<QString>(QStringLiteral("apple-1")));
    QCOMPARE(model.account().has_value(), kept);
    QCOMPARE(doubles.store->stored.has_value(), kept);
    // A forgotten account's session is revoked on the service; a kept one is left alone.
    QCOMPARE(doubles.transport->requests.size(), kept ? size_t(0) : size_t(1));
}

QTEST_GUILESS_MAIN(tst_PXAccountShellModel)
#include "tst_PXAccountShellModel.moc"
