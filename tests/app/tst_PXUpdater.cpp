/*
 * Tests PXUpdater, which builds a PXUpdateChecker through a factory when started, against a local
 * PXFeedServer whose status, body, delay and whether it answers are set per test. RecordingDriver
 * stands in for the user-facing driver and appends each outcome it is asked to show to a shared
 * Log, so a test reads back what the user would have seen. PXUpdateCommands turns the updater's
 * state (not started, failed to start, running) into enabled and checked menu actions. init clears
 * settings and makes a fresh server and log; cleanup closes leftover message boxes and drops the
 * server. Most tests call start() before reading updater() or building commands.
 */
#include "PXFeedServer.h"

#include "Pexora/app/PXUpdateCommands.h"
#include "Pexora/app/PXUpdateUserDriver.h"
#include "Pexora/app/PXUpdater.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what the checker would have shown.
class RecordingDriver final : public PXUpdateUserDriver
{
public:
    // The log is held through a shared_ptr because the driver is owned by a checker the updater
    // creates, so the fixture cannot reach the driver itself.
    struct Log {
        QStringList calls;
        QString foundVersion;
    };
    explicit RecordingDriver(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    // Only the version is kept; the second argument is not looked at.
    void showUpdateFound(const PXUpdateFeed::Item &item, const QString &) override
    {
        m_log->calls.append(QStringLiteral("found"));
        m_log->foundVersion = item.version;
    }
    void showUpToDate(const QString &) override { m_log->calls.append(QStringLiteral("upToDate")); }
    void showUpdateError() override { m_log->calls.append(QStringLiteral("error")); }

private:
    std::shared_ptr<Log> m_log;
};

// Returns the first visible top-level message box with the given object name, or nullptr, which
// tests use to prove no alert is up.
QMessageBox *findAlert(const char *objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->objectName() == QLatin1String(objectName)
                                                          && box->isVisible())
            return box;
    }
    return nullptr;
}

// Builds a feed body with a fixed https page; the build key is written only when build is not
// null, e.g. feed("1.0.0") has no build and feed("1.0.0", "10") has one.
QByteArray feed(const char *version, const char *build = nullptr)
{
    QByteArray json = QByteArray("{\"version\":\"") + version + '"';
    if (build)
        json += QByteArray(",\"build\":\"") + build + '"';
    return json + ",\"page\":\"https://example.com/apps/pexora\"}";
}

} // namespace

class tst_PXUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // The three states and what the menu offers in each.
    void withoutFeedItStaysNotStarted();
    void failedStartOffersTheAlert();
    void secondStartDoesNothing();
    void runningCheckDisablesTheMenuWhileItRuns();

    // What a check shows.
    void userCheckOutcome_data();
    void userCheckOutcome();
    void backgroundCheckSpeaksOnlyOfNewerReleases();

    // The automatic-check setting.
    void toggleWritesTheSettingOnce();
    void changeInsideTheCheckerReachesTheMenu();
    void automaticChecksAreScheduled();

private:
    // The short default limit lets the unanswered-feed case end quickly.
    std::unique_ptr<PXUpdater> makeUpdater(const QUrl &feedURL,
                                           std::chrono::milliseconds requestTimeout = std::chrono::milliseconds(400));

    std::unique_ptr<PXFeedServer> m_server;
    std::shared_ptr<RecordingDriver::Log> m_log;
};

void tst_PXUpdater::initTestCase()
{
    // Test mode sends the standard locations to test directories, so the settings these tests
    // write and clear stay apart from real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_PXUpdater::init()
{
    // Each test starts with no stored automatic-check setting and no last-check time.
    QSettings().clear();
    m_server = std::make_unique<PXFeedServer>();
    m_log = std::make_shared<RecordingDriver::Log>();
}

void tst_PXUpdater::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(w))
            w->close();
    }
    m_server.reset();
}

// The current release is fixed at version 1.0.0, build 10; every feed row is compared against it.
// The factory captures the log by value, so a checker built on start() still writes to this test's
// log.
std::unique_ptr<PXUpdater> tst_PXUpdater::makeUpdater(const QUrl &feedURL, std::chrono::milliseconds requestTimeout)
{
    PXUpdateChecker::Config config;
    config.feedURL = feedURL;
    config.currentVersion = QStringLiteral("1.0.0");
    config.currentBuild = QStringLiteral("10");
    config.requestTimeout = requestTimeout;
    std::shared_ptr<RecordingDriver::Log> log = m_log;
    return std::make_unique<PXUpdater>(config, [log](const PXUpdateChecker::Config &c) {
        return std::make_unique<PXUpdateChecker>(c, std::make_unique<RecordingDriver>(log));
    });
}

void tst_PXUpdater::withoutFeedItStaysNotStarted()
{
    // An empty feed address is not an error: start does nothing and reports no failure, unlike a
    // refused address.
    auto updater = makeUpdater(QUrl());
    updater->start();
    QVERIFY(!updater->isRunning());
    QVERIFY(!updater->startupError());
    PXUpdateCommands commands(*updater);
    QVERIFY(!commands.checkAction()->isEnabled());
    QVERIFY(!commands.automaticAction()->isEnabled());
    QVERIFY(!commands.automaticAction()->isChecked());

    // Both calls are dropped while not started: no alert, the setting stays off, and nothing
    // reaches the server.
    updater->checkForUpdates();
    updater->setAutomaticallyChecks(true);
    QVERIFY(!findAlert(PXUpdater::alertObjectName));
    QVERIFY(!updater->automaticallyChecks());
    QVERIFY(m_server->requests.isEmpty());
}

void tst_PXUpdater::failedStartOffersTheAlert()
{
    // A feed that may not be fetched: plain http off this machine.
    auto updater = makeUpdater(QUrl(QStringLiteral("http://192.0.2.1/feed.json")));
    PXUpdateCommands commands(*updater);
    QSignalSpy errorSpy(updater.get(), &PXUpdater::startupErrorChanged);
    updater->start();
    // A refused address gives one startupErrorChanged and a stored failure text.
    QCOMPARE(errorSpy.size(), 1);
    QCOMPARE(updater->startupError(), std::optional<QString>(PXUpdater::startupFailureText()));
    QVERIFY(!updater->isRunning());

    // In the failed state the check item stays enabled so the user can reach the alert that
    // explains the failure; the automatic toggle stays off.
    QVERIFY(commands.checkAction()->isEnabled());
    QVERIFY(!commands.automaticAction()->isEnabled());
    QVERIFY(!commands.automaticAction()->isChecked());

    commands.checkAction()->trigger();
    QMessageBox *alert = findAlert(PXUpdater::alertObjectName);
    QVERIFY(alert);
    QCOMPARE(alert->text(), QStringLiteral("Pexora Updates"));
    QCOMPARE(alert->informativeText(),
             QStringLiteral("The update service could not start. Restart Pexora and try again."));
    // The alert comes from PXUpdater itself; no checker exists, so the driver logged nothing.
    QVERIFY(m_log->calls.isEmpty());
}

void tst_PXUpdater::secondStartDoesNothing()
{
    // An ftp address fails to start; a second start of a failed updater emits no further error.
    auto failed = makeUpdater(QUrl(QStringLiteral("ftp://example.com/feed")));
    failed->start();
    QSignalSpy errorSpy(failed.get(), &PXUpdater::startupErrorChanged);
    failed->start();
    QCOMPARE(errorSpy.size(), 0);

    auto running = makeUpdater(m_server->url());
    running->start();
    PXUpdateChecker *checker = running->updater();
    QVERIFY(checker);
    // Starting a running updater again keeps the same checker rather than building a new one.
    running->start();
    QCOMPARE(running->updater(), checker);
}

void tst_PXUpdater::runningCheckDisablesTheMenuWhileItRuns()
{
    // Same version and build as the running release, so the check ends as up to date.
    m_server->body = feed("1.0.0", "10");
    // The 300 ms delay keeps the check in flight long enough to see the menu disabled.
    m_server->delayMs = 300;
    // The answer comes late on purpose; the request's own limit must not end the check first.
    auto updater = makeUpdater(m_server->url(), std::chrono::seconds(30));
    updater->start();
    PXUpdateCommands commands(*updater);
    QVERIFY(updater->canCheckForUpdates());
    QVERIFY(commands.checkAction()->isEnabled());
    QVERIFY(commands.automaticAction()->isEnabled());

    commands.checkAction()->trigger();
    // The mirror follows the checker on the next turn, and the menu follows the mirror.
    QTRY_VERIFY(!commands.checkAction()->isEnabled());
    QVERIFY(!updater->canCheckForUpdates());
    // A second request while one runs is not made.
    updater->checkForUpdates();
    // Enabled again once the delayed answer has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(commands.checkAction()->isEnabled(), 3000);
    QCOMPARE(m_log->calls, QStringList{QStringLiteral("upToDate")});
    // One request in all, so the second checkForUpdates made none.
    QCOMPARE(m_server->requests.size(), 1);
    // The request carries no cookie and says who asks.
    QVERIFY(!m_server->requests.first().toLower().contains("cookie:"));
    QVERIFY(m_server->requests.first().contains("User-Agent: Pexora/1.0.0"));
}

void tst_PXUpdater::userCheckOutcome_data()
{
    // answers false makes the server never reply, so the 400 ms request limit from makeUpdater
    // ends the check with an error.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("shown");

    QTest::newRow("newer version") << 200 << feed("1.1.0") << true << "found";
    QTest::newRow("newer build") << 200 << feed("1.0.0", "11") << true << "found";
    QTest::newRow("same release") << 200 << feed("1.0.0", "10") << true << "upToDate";
    QTest::newRow("older release") << 200 << feed("0.9.9") << true << "upToDate";
    QTest::newRow("server error") << 500 << feed("2.0") << true << "error";
    QTest::newRow("not a feed") << 200 << QByteArray("<html>hello</html>") << true << "error";
    QTest::newRow("page not https") << 200 << QByteArray(R"({"version":"9.0","page":"http://example.com/"})") << true
                                    << "error";
    // 200 KiB of spaces before a valid feed is still valid JSON, so the error comes from the size
    // alone.
    QTest::newRow("oversized") << 200 << QByteArray(200 * 1024, ' ') + feed("9.0") << true << "error";
    QTest::newRow("no answer") << 200 << feed("9.0") << false << "error";
}

void tst_PXUpdater::userCheckOutcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answers);
    m_server->status = status;
    m_server->body = body;
    m_server->answers = answers;
    auto updater = makeUpdater(m_server->url());
    updater->start();
    // The spy is made after start() because updater() returns the checker only once it exists.
    QSignalSpy finished(updater->updater(), &PXUpdateChecker::checkFinished);
    updater->checkForUpdates();
    QVERIFY(finished.wait(3000));
    QFETCH(QString, shown);
    QCOMPARE(m_log->calls, QStringList{shown});
}

void tst_PXUpdater::backgroundCheckSpeaksOnlyOfNewerReleases()
{
    // Equal to the running version with no build, so not newer: a background check shows nothing.
    m_server->body = feed("1.0.0");
    auto updater = makeUpdater(m_server->url());
    updater->start();
    QSignalSpy finished(updater->updater(), &PXUpdateChecker::checkFinished);
    updater->updater()->checkInBackground();
    QVERIFY(finished.wait(3000));
    QVERIFY(m_log->calls.isEmpty());

    m_server->status = 500;
    updater->updater()->checkInBackground();
    // The same spy is reused; wait() returns on the next emission.
    QVERIFY(finished.wait(3000));
    QVERIFY(m_log->calls.isEmpty());

    m_server->status = 200;
    // Only a newer release reaches the driver from a background check.
    m_server->body = feed("1.2.0");
    updater->updater()->checkInBackground();
    QVERIFY(finished.wait(3000));
    QCOMPARE(m_log->calls, QStringList{QStringLiteral("found")});
    QCOMPARE(m_log->foundVersion, QStringLiteral("1.2.0"));
}

void tst_PXUpdater::toggleWritesTheSettingOnce()
{
    auto updater = makeUpdater(m_server->url());
    updater->start();
    PXUpdateCommands commands(*updater);
    // Counts the changes that actually reach the checker, as opposed to PXUpdater's own mirror
    // signal.
    QSignalSpy checkerSpy(updater->updater(), &PXUpdateChecker::automaticallyChecksForUpdatesChanged);

    commands.automaticAction()->trigger();
    QVERIFY(updater->automaticallyChecks());
    QVERIFY(commands.automaticAction()->isChecked());
    // The choice is stored in settings under the checker's key.
    QVERIFY(QSettings().value(PXUpdateChecker::automaticChecksKey()).toBool());
    QCOMPARE(checkerSpy.size(), 1);

    // The value the checker already holds: no call reaches it.
    updater->setAutomaticallyChecks(true);
    QCOMPARE(checkerSpy.size(), 1);

    commands.automaticAction()->trigger();
    QVERIFY(!updater->automaticallyChecks());
    QVERIFY(!commands.automaticAction()->isChecked());
    QCOMPARE(checkerSpy.size(), 2);
}

void tst_PXUpdater::changeInsideTheCheckerReachesTheMenu()
{
    auto updater = makeUpdater(m_server->url());
    updater->start();
    PXUpdateCommands commands(*updater);
    QSignalSpy mirrorSpy(updater.get(), &PXUpdater::automaticallyChecksChanged);
    // The change is made on the checker directly, bypassing PXUpdater, as a change from inside the
    // checker would be.
    updater->updater()->setAutomaticallyChecksForUpdates(true);
    // Observed changes are applied on a later turn, never inside the notification.
    QCOMPARE(mirrorSpy.size(), 0);
    QTRY_VERIFY(commands.automaticAction()->isChecked());
    QCOMPARE(mirrorSpy.size(), 1);
}

// Uses a checker on its own: the next check is the first-check delay after now when no last check
// is stored, otherwise the interval after the stored last check.
void tst_PXUpdater::automaticChecksAreScheduled()
{
    PXUpdateChecker::Config config;
    config.feedURL = m_server->url();
    config.currentVersion = QStringLiteral("1.0.0");
    config.firstScheduledCheckDelay = 60s;
    config.checkInterval = 24h;
    PXUpdateChecker checker(config, std::make_unique<RecordingDriver>(m_log));
    QVERIFY(checker.start());
    // With automatic checks off after cleared settings, no next check is set.
    QVERIFY(!checker.nextScheduledCheck().isValid());

    const QDateTime before = QDateTime::currentDateTimeUtc();
    checker.setAutomaticallyChecksForUpdates(true);
    // No last check stored: the next one is 60 s from now, with 2 s of slack for the test's own
    // run time.
    QVERIFY(qAbs(before.secsTo(checker.nextScheduledCheck()) - 60) <= 2);

    // A check an hour ago: the next one a day after it.
    QSettings().setValue(PXUpdateChecker::lastCheckKey(), before.addSecs(-3600));
    checker.setAutomaticallyChecksForUpdates(false);
    QVERIFY(!checker.nextScheduledCheck().isValid());
    checker.setAutomaticallyChecksForUpdates(true);
    // Last check 3600 s ago and a 24 h interval: the next one falls 86400 - 3600 = 82800 s after
    // now.
    QVERIFY(qAbs(before.secsTo(checker.nextScheduledCheck()) - (24 * 3600 - 3600)) <= 2);

    // A last check in the future (the clock was set back) counts as none.
    QSettings().setValue(PXUpdateChecker::lastCheckKey(), before.addDays(30));
    checker.setAutomaticallyChecksForUpdates(false);
    checker.setAutomaticallyChecksForUpdates(true);
    // A future last-check time falls back to the 60 s first-check delay.
    QVERIFY(qAbs(before.secsTo(checker.nextScheduledCheck()) - 60) <= 2);
}

// QTEST_MAIN gives a QApplication, needed for the message boxes and actions.
QTEST_MAIN(tst_PXUpdater)
#include "tst_PXUpdater.moc"
