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

    bool verified = false;
    shell.verifyAppleCredential([&] { verified = true; });
    QTRY_VERIFY_WITH_TIMEOUT(verified, 10000);
}

QTEST_GUILESS_MAIN(tst_PXAccountShellModel)
#include "tst_PXAccountShellModel.moc"
