#include "AccountTestSupport.h"
#include "FakeWebSignIn.h"
#include "QuorixFakeService.h"
#include "SignInTestSupport.h"

#include "QuorixAccount/AccountModel.h"
#include "QuorixAccount/InstanceChannel.h"
#include "QuorixAccount/KeychainAccountStore.h"
#include "QuorixCore/QuorixToken.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixUI/WebBrowserSession.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWindow>

namespace {

constexpr int kWait = 60000;
using AccountTest::kCheckIn;
using AccountTest::kComplete;
using AccountTest::kStart;
// A ticket of the service's form: 43 characters of the URL-safe alphabet.
const QString kTicket = QStringLiteral("TiCkEt0123456789abcdefghijklmnopqrstuvwx-_9");

} // namespace

// The whole web sign-in: the account model over real HTTPS against the fake service, the real
// browser session waiting on the real instance channel, and a "browser" that returns by starting
// the real program again with the callback link, which hands it over the local socket. The account
// goes into the real Secret Service (a private one, see tests/quorix/secret-service-run), and the
// next launch restores it from there.
class tst_WebSignInEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Never the user's own keyring: the test command gives this process a private bus and home.
        QVERIFY2(QDir::homePath().contains(QLatin1String("quorix-secrets")),
                 "run under tests/quorix/secret-service-run (the test command does)");
        QVERIFY2(m_fake.start(), qPrintable(m_fake.errorString()));
        connect(&m_fake, &QuorixFakeService::requestReceived, this, &tst_WebSignInEndToEnd::serve,
                Qt::DirectConnection);
        m_fake.answer("POST", kCheckIn, QuorixFakeService::json(200, R"({"session":"valid"})"));
    }

    void signsInThroughLaterStart()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())));
        LogCapture qtLog;
        LogCapture::clear();
        AccountTest::LogCapture quorixLog;

        QMainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The running instance: this process holds the channel a later start hands its link to.
        InstanceChannel channel(
            InstanceChannel::Config{InstanceChannel::defaultDirectory(QStringLiteral("pexora"))});
        QCOMPARE(channel.claim(), InstanceChannel::Role::primary);

        // The browser: takes the authorize link and returns as the service's page would, by
        // starting the program again with the callback link.
        ProgramStarts starts(runtime.path());
        QProcess laterStart;
        laterStart.setProcessEnvironment(starts.environment());
        laterStart.setProcessChannelMode(QProcess::MergedChannels);
        QSignalSpy laterStartEnded(&laterStart, &QProcess::finished);
        QSignalSpy refused(&channel, &InstanceChannel::linkRefused);
        QList<QUrl> opened;
        WebBrowserSession::Options browser;
        browser.channel = &channel;
        browser.opener = [&](const QUrl &authorize, std::function<void(bool)> done) {
            opened.append(authorize);
            const QString state = QUrlQuery(authorize).queryItemValue(QStringLiteral("state"));
            laterStart.start(QStringLiteral(PX_PEXORA_BINARY),
                             {QStringLiteral("com.vornel.pexora://callback?state=%1&ticket=%2").arg(state, kTicket)});
            done(true);
        };
        BrowserSession::setDefaultFactory(WebBrowserSession::factory(browser));

        // The model makes its browser session from the default factory.
        QTemporaryDir dir;
        const QString keychainService = QStringLiteral("com.vornel.Pexora.account");
        auto store = std::make_shared<KeychainAccountStore>(keychainService, QStringLiteral("Account"));
        QCOMPARE(store->load(), AccountStore::Load{});
        auto transport = std::make_shared<NetworkTransport>(NetworkTransport::Settings{m_fake.caCertificates()});
        std::unique_ptr<AccountModel> model = AccountTest::makeModel(
            AccountTest::client(transport, AccountTest::identity(), m_fake.baseUrl()), store,
            AccountTest::freshDefaults(dir));
        bool ended = false;
        model->signInOnTheWeb(window.windowHandle(), [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!laterStartEnded.isEmpty(), kWait);
        BrowserSession::setDefaultFactory({});
        QCOMPARE(laterStart.exitStatus(), QProcess::NormalExit);
        QCOMPARE(laterStart.exitCode(), 0);
        const QString laterStartOutput = QString::fromLocal8Bit(laterStart.readAll());
        QCOMPARE(model->activity(), AccountModel::Activity::idle);
        QCOMPARE(model->notice(), std::nullopt);
        QVERIFY(!channel.isExpecting());
        QCOMPARE(refused.size(), 0);

        // The authorize link carried the start's state and nonce hash; the fake granted the
        // session to the verifier whose hash came with the start.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        const QString nonceHash = m_startBody.value(QStringLiteral("nonceHash")).toString();
        const QString state = m_startBody.value(QStringLiteral("state")).toString();
        QVERIFY(hex.match(nonceHash).hasMatch());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QUrlQuery(opened.front()).queryItemValue(QStringLiteral("nonce")), nonceHash);
        QCOMPARE(QUrlQuery(opened.front()).queryItemValue(QStringLiteral("state")), state);

        // The model checks in once the session is stored; wait for it before reading the requests.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.requests().size() >= 3, kWait);
        const QList<QuorixFakeService::Request> requests = m_fake.requests();
        QCOMPARE(requests[0].path(), kStart);
        QCOMPARE(requests[1].path(), kComplete);
        const QJsonObject complete = QJsonDocument::fromJson(requests[1].body).object();
        const QString verifier = complete.value(QStringLiteral("verifier")).toString();
        QCOMPARE(QuorixToken::sha256Base64URL(verifier), m_startBody.value(QStringLiteral("verifierHash")).toString());
        QCOMPARE(complete.value(QStringLiteral("state")).toString(), state);
        QCOMPARE(complete.value(QStringLiteral("ticket")).toString(), kTicket);
        const QString sessionToken = complete.value(QStringLiteral("sessionToken")).toString();
        QVERIFY(!sessionToken.isEmpty());

        // Signed in, stored, and the next check-in carries the session.
        QVERIFY(model->isSignedIn());
        const StoredAccount expected{QStringLiteral("acc-web-000001"), sessionToken, QStringLiteral("apple-web"),
                                     QStringLiteral("w@example.com"), QStringLiteral("Wen")};
        QCOMPARE(store->load(), (AccountStore::Load{expected, std::nullopt}));
        QCOMPARE(model->account(), std::optional<StoredAccount>(expected));
        QCOMPARE(requests[2].path(), kCheckIn);
        QCOMPARE(requests[2].header("authorization"), std::optional<QByteArray>("Bearer " + sessionToken.toLatin1()));

        QVERIFY(quorixLog.contains(QStringLiteral("Signed in: account acc-web-")));

        // The next launch: a new model over a new store on the same keychain and defaults finds
        // the account signed in, with nothing to report.
        model.reset();
        auto relaunchDefaults =
            std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        std::unique_ptr<AccountModel> relaunched = AccountTest::makeModel(
            AccountTest::client(transport, AccountTest::identity(), m_fake.baseUrl()),
            std::make_shared<KeychainAccountStore>(keychainService, QStringLiteral("Account")), relaunchDefaults);
        QVERIFY(relaunched->isSignedIn());
        QCOMPARE(relaunched->account(), std::optional<StoredAccount>(expected));
        QCOMPARE(relaunched->notice(), std::nullopt);
        QVERIFY(!relaunched->keychainMissing());
        QVERIFY(quorixLog.contains(QStringLiteral("signed in = true")));

        // No secret of the attempt in either process's log.
        const QStringList secrets{state, kTicket, sessionToken, verifier};
        QStringList lines = LogCapture::lines() + quorixLog.lines();
        lines.append(laterStartOutput.split(QLatin1Char('\n')));
        for (const QString &line : std::as_const(lines))
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
    }

private:
    void serve() { AccountTest::serveWebSignIn(m_fake, m_startBody); }

    QuorixFakeService m_fake;
    QJsonObject m_startBody;
};

QTEST_MAIN(tst_WebSignInEndToEnd)
#include "tst_WebSignInEndToEnd.moc"
