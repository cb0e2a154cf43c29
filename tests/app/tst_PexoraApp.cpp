/*
 * End-to-end tests of PexoraApp: the order in which it starts its services, its windows and menus,
 * and the RootView screens from permissions through ready to the scanner. init builds fakes for
 * each test: a LoggingAccount, a PXPermission whose item factory each test sets, a PXUpdater whose
 * factory logs when it runs, a scripted scanner and a temporary crash directory. options() wires
 * them into PexoraApp::Options; launch() isolates settings, installs the permission item factory,
 * builds and launches the app and waits for the main window. m_log records the order in which
 * services start. cleanup closes windows and resets the fakes and PXLinks, whose values and opener
 * are process-wide.
 */
#include "PXShellTestSupport.h"

#include "Pexora/app/MacAppDelegate.h"
#include "PXAccountModelStub.h"
#include "Pexora/app/PXCommands.h"
#include "Pexora/app/PXBundleInfo.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/app/PXPermissionRow.h"
#include "Pexora/app/PXPermissionView.h"
#include "Pexora/app/PXReadyView.h"
#include "Pexora/app/PXUpdateCommands.h"
#include "Pexora/app/PXUpdateRequiredOverlay.h"
#include "Pexora/app/PXUpdateUserDriver.h"
#include "Pexora/app/PXUpdater.h"
#include "Pexora/app/PexoraApp.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/ScannerHost.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Screen = RootView::Screen;
using Status = PXPermission::PXPermissionStatus;

namespace {

// Writes down when the application starts each service.
class LoggingAccount final : public PXAccountModelInterface
{
public:
    // The log list is borrowed from the fixture and must outlive the account.
    explicit LoggingAccount(QStringList *log) : m_log(log) {}
    void start() override { m_log->append(QStringLiteral("account")); }
    std::optional<ServiceStatus> status() const override { return m_status; }
    bool statusIsProvisional() const override { return false; }
    void refreshOnActivation() override {}
    // The callback runs on a later event-loop turn rather than inside the call, and only when one
    // is given.
    void verifyAppleCredential(std::function<void()> done) override
    {
        if (done)
            QTimer::singleShot(0, this, done);
    }
    // Test hook: stores the status and always emits statusChanged, even when the value is the
    // same.
    void setStatus(std::optional<ServiceStatus> status)
    {
        m_status = status;
        Q_EMIT statusChanged();
    }

private:
    QStringList *m_log;
    std::optional<ServiceStatus> m_status;
};

// Discards every outcome; these tests never look at update results.
class SilentDriver final : public PXUpdateUserDriver
{
public:
    void showUpdateFound(const PXUpdateFeed::Item &, const QString &) override {}
    void showUpToDate(const QString &) override {}
    void showUpdateError() override {}
};

// Returns the menu whose menu-bar entry text equals title, or nullptr when none does.
QMenu *menuTitled(QMainWindow *window, const QString &title)
{
    for (QAction *action : window->menuBar()->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

class tst_PexoraApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstLaunchEndToEnd();
    void relaunchGoesStraightToReady();
    void servicesStartInOrderBeforeTheWindows();
    void testModeStartsNothing_data();
    void testModeStartsNothing();
    void menusOfEveryWindow();
    void scanMenuFollowsTheFocusedWindow();
    void windowMenuBringsBackTheMainWindow();
    void reopenCheckAfterLaunch();
    void helpMenuOpensTheLinks();
    void overlayOverTheApplication();

private:
    PexoraApp::Options options(bool testMode = false);
    std::unique_ptr<PexoraApp> launch(bool granted, std::optional<Status> answer, Status initial,
                                      bool testMode = false);

    QStringList m_log;
    std::unique_ptr<LoggingAccount> m_account;
    std::unique_ptr<PXPermission> m_permissions;
    std::unique_ptr<PXUpdater> m_updater;
    PXScanner::Handle m_scanner;
    std::unique_ptr<QTemporaryDir> m_crashDir;
    std::shared_ptr<PXShellTestItem> m_item;
    // Per-test status wait; a test may raise it before calling launch.
    std::chrono::milliseconds m_statusTimeout{400};
};

void tst_PexoraApp::init()
{
    m_log.clear();
    m_statusTimeout = 400ms;
    m_account = std::make_unique<LoggingAccount>(&m_log);
    m_permissions = std::make_unique<PXPermission>();
    // A feed address that is fine to hold: the checker starts, and no check is asked for here.
    PXUpdateChecker::Config config;
    config.feedURL = QUrl(QStringLiteral("http://127.0.0.1:9/feed.json"));
    config.currentVersion = QStringLiteral("1.0.0");
    // The factory logs "updater" when the app starts the updater, placing it in the start-up order
    // next to account and permissions.
    m_updater = std::make_unique<PXUpdater>(config, [this](const PXUpdateChecker::Config &c) {
        m_log.append(QStringLiteral("updater"));
        return std::make_unique<PXUpdateChecker>(c, std::make_unique<SilentDriver>());
    });
    m_scanner = PXShellTest::scriptedScanner();
    m_crashDir = std::make_unique<QTemporaryDir>();
    m_item.reset();
    // The open-window action is process-wide, so one left by an earlier test's app is dropped
    // here.
    PXCommands::clearOpenWindowAction();
}

void tst_PexoraApp::cleanup()
{
    // Closes every visible top-level window, settings windows and message boxes included, before
    // the fakes they may point to are reset.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && w->isVisible())
            w->close();
    }
    m_scanner.reset();
    m_updater.reset();
    m_permissions.reset();
    m_account.reset();
    // Restores the default opener and the bundle's link values, which the help-menu test replaces.
    PXLinks::setOpener({});
    PXLinks::setValues(PXLinks::fromBundle(PXBundleInfo::main()));
}

PexoraApp::Options tst_PexoraApp::options(bool testMode)
{
    PexoraApp::Options o;
    // An empty environment, so the real process environment cannot switch on test mode.
    o.environment = QProcessEnvironment();
    if (testMode)
        o.environment.insert(QLatin1String(PexoraApp::testModeKey), QString());
    o.root.account = m_account.get();
    o.root.permissions = m_permissions.get();
    o.root.statusTimeout = m_statusTimeout;
    // Each call wraps the one scripted scanner in a new ScannerHost owned by the given parent.
    o.root.scannerFactory = [this](QWidget *parent) { return new ScannerHost(*m_scanner, parent); };
    o.updater = m_updater.get();
    PXCrashReporter::Config crash;
    crash.directory = m_crashDir->path();
    crash.sendReports = false;
    // Crash reports are kept in the temporary directory and never sent.
    o.crashReporter = crash;
    return o;
}

std::unique_ptr<PexoraApp> tst_PexoraApp::launch(bool granted, std::optional<Status> answer, Status initial,
                                                 bool testMode)
{
    // granted decides whether the isolated settings start as if permissions were granted on an
    // earlier run.
    PXShellTest::isolateSettings(granted);
    // Each permission item the app asks for is logged and kept in m_item, so the test can read its
    // request count; initial is its status before any request and answer the status a request
    // gives.
    m_permissions->setItemFactory([this, answer, initial](PXPermission::PXPermissionKind kind) {
        m_log.append(QStringLiteral("permissions"));
        m_item = std::make_shared<PXShellTestItem>(kind, initial);
        m_item->answer = answer;
        return m_item;
    });
    auto app = std::make_unique<PexoraApp>(options(testMode));
    app->launch();
    // Only warns, so a window that never activates shows up in the checks that follow rather than
    // here.
    if (!QTest::qWaitForWindowActive(app->mainWindow()))
        qWarning("main window not active");
    return app;
}

void tst_PexoraApp::firstLaunchEndToEnd()
{
    std::unique_ptr<PexoraApp> app = launch(false, Status::authorized, Status::notDetermined);
    QMainWindow *window = app->mainWindow();
    QCOMPARE(window->objectName(), QStringLiteral("main"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Pexora"));
    QCOMPARE(window->size(), QSize(1120, 780));
    QCOMPARE(window->minimumSize(), QSize(760, 600));
    RootView *root = app->rootView();
    QVERIFY(root);

    // Only the background while the status wait runs.
    QCOMPARE(root->screen(), Screen::permissions);
    // The permission view is not built while the status wait runs.
    QVERIFY(!root->permissionView());
    PXCommands *commands = app->commands();
    QCOMPARE(commands->scanAction()->text(), QStringLiteral("Start Scan"));
    QVERIFY(!commands->scanAction()->isEnabled());

    // The permission screen: Allow Access, then Continue.
    QTRY_VERIFY(root->permissionView());
    PXPermissionView *permissions = root->permissionView();
    // No permission request is made until the user clicks Allow Access.
    QCOMPARE(m_item->requests, 0);
    QTest::mouseClick(permissions->rows().first()->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(permissions->showsContinue());
    QCOMPARE(m_item->requests, 1);
    QTest::mouseClick(permissions->continueButton(), Qt::LeftButton);
    QCOMPARE(root->screen(), Screen::ready);
    // Continue stores that permissions were granted, which a later launch reads.
    QVERIFY(PXPermissionView::hasGrantedPermissions());

    // The ready screen publishes its command.
    QVERIFY(root->readyView());
    QCOMPARE(commands->scanAction()->text(), QStringLiteral("Start Scan"));
    QVERIFY(commands->scanAction()->isEnabled());
    QVERIFY(!commands->showSummaryAction()->isEnabled());

    // Ctrl+R: to the scanner, which scans with the scripted engine.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(root->screen(), Screen::scanner);
    ScannerHost *host = root->scannerHost();
    QVERIFY(host);
    QCOMPARE(commands->scanAction()->text(), QStringLiteral("Scan Again"));
    QVERIFY(!commands->showSummaryAction()->isEnabled());
    // The scripted engine reports one camera; scanning is done once isScanning turns false.
    QTRY_COMPARE_WITH_TIMEOUT(host->scannerWindow()->viewModel().camerasCount(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!host->scannerWindow()->viewModel().isScanning(), 5000);

    // A selected device enables Show Summary; Shift+Ctrl+S returns to the summary.
    QVERIFY(host->scannerWindow()->moveSelection(1));
    QTRY_VERIFY(commands->showSummaryAction()->isEnabled());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The selection clears at once, while the summary action follows on a later turn.
    QVERIFY(!host->router().selection());
    QTRY_VERIFY(!commands->showSummaryAction()->isEnabled());

    // Ctrl+R again scans again.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(host->scannerWindow()->viewModel().isScanning());
    QCOMPARE(root->screen(), Screen::scanner);
}

void tst_PexoraApp::relaunchGoesStraightToReady()
{
    // A wait far longer than any start-up, however busy the machine: the screen is ready first.
    m_statusTimeout = 60s;
    std::unique_ptr<PexoraApp> app = launch(true, Status::authorized, Status::authorized);
    RootView *root = app->rootView();
    QTRY_COMPARE(root->screen(), Screen::ready);
    // The status wait has not ended, so the ready screen came from the stored grant alone.
    QVERIFY(!root->statusWaitDone());
    QVERIFY(app->commands()->scanAction()->isEnabled());
}

// Constructing the app without launch starts the account, then the single network permission, then
// the updater, and builds no main window yet.
void tst_PexoraApp::servicesStartInOrderBeforeTheWindows()
{
    PXShellTest::isolateSettings(false);
    m_permissions->setItemFactory([this](PXPermission::PXPermissionKind kind) {
        m_log.append(QStringLiteral("permissions:%1").arg(int(kind)));
        return std::make_shared<PXShellTestItem>(kind);
    });
    PexoraApp app(options());
    QCOMPARE(m_log, (QStringList{QStringLiteral("account"),
                                 QStringLiteral("permissions:%1").arg(int(PXPermission::PXPermissionKind::network1)),
                                 QStringLiteral("updater")}));
    // Exactly one permission is required and none is optional.
    QCOMPARE(m_permissions->requiredPermissions().size(), std::size_t(1));
    QVERIFY(m_permissions->optionalPermissions().empty());
    QVERIFY(m_updater->isRunning());
    QVERIFY(!app.mainWindow());
}

void tst_PexoraApp::testModeStartsNothing_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty value") << QString();
    QTest::newRow("a path") << QStringLiteral("/tmp/x.xctestconfiguration");
}

void tst_PexoraApp::testModeStartsNothing()
{
    QFETCH(QString, value);
    PXShellTest::isolateSettings(true);
    // A white palette first, so the dark-look check below proves the delegate changed it.
    QApplication::setPalette(QPalette(Qt::white));
    PexoraApp::Options o = options();
    o.environment.insert(QLatin1String(PexoraApp::testModeKey), value);
    PexoraApp app(o);
    QVERIFY(app.isUnitTesting());
    app.launch();
    // In test mode launch starts no service: nothing logged, no permissions, updater not running.
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_permissions->allPermissions().empty());
    QVERIFY(!m_updater->isRunning());

    // An empty main window of at least the minimum size.
    QVERIFY(!app.rootView());
    QVERIFY(app.mainWindow()->isVisible());
    // The main window's central widget has no children: no root view or screens are built.
    QVERIFY(app.mainWindow()->centralWidget()->findChildren<QWidget *>().isEmpty());
    QVERIFY(app.mainWindow()->width() >= 760 && app.mainWindow()->height() >= 600);
    // The settings window exists, but no account screen is built until it opens.
    QVERIFY(app.settingsWindow());
    QVERIFY(!app.settingsWindow()->centralWidget());
    // The delegate still did its part: dark look, crash reporting.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 60);
    QVERIFY(app.delegate()->crashReporter());
    QVERIFY(app.delegate()->crashReporter()->isStarted());
    QVERIFY(!app.delegate()->crashReporter()->config().sendReports);
    // Nothing to scan, nothing to update.
    QVERIFY(!app.commands()->scanAction()->isEnabled());
    QVERIFY(!app.updateCommands()->checkAction()->isEnabled());
    QVERIFY(!app.updateCommands()->automaticAction()->isEnabled());
}

void tst_PexoraApp::menusOfEveryWindow()
{
    std::unique_ptr<PexoraApp> app = launch(false, Status::authorized, Status::notDetermined);
    // Both windows carry the same four menus holding the same shared actions.
    for (QMainWindow *window : {app->mainWindow(), app->settingsWindow()}) {
        QStringList titles;
        for (QAction *action : window->menuBar()->actions())
            titles.append(action->text());
        QCOMPARE(titles, (QStringList{QStringLiteral("Pexora"), QStringLiteral("Scan"), QStringLiteral("Window"),
                                      QStringLiteral("Help")}));
        const QList<QAction *> appItems = menuTitled(window, QStringLiteral("Pexora"))->actions();
        // The update entries come right after About.
        QCOMPARE(appItems.value(1), app->updateCommands()->checkAction());
        QCOMPARE(appItems.value(2), app->updateCommands()->automaticAction());
        QCOMPARE(app->updateCommands()->checkAction()->text(), QStringLiteral("Check for Updates…"));
        QCOMPARE(app->updateCommands()->automaticAction()->text(), QStringLiteral("Check for Updates Automatically"));
        QCOMPARE(menuTitled(window, QStringLiteral("Scan"))->actions(),
                 (QList<QAction *>{app->commands()->scanAction(), app->commands()->showSummaryAction()}));
        QCOMPARE(menuTitled(window, QStringLiteral("Window"))->actions().first(), app->commands()->mainWindowAction());
        QCOMPARE(menuTitled(window, QStringLiteral("Help"))->actions(),
                 (QList<QAction *>{app->commands()->websiteAction(), app->commands()->supportAction()}));
    }
    QCOMPARE(app->commands()->scanAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    QCOMPARE(app->commands()->showSummaryAction()->shortcut(), QKeySequence(QStringLiteral("Shift+Ctrl+S")));
    QCOMPARE(app->commands()->mainWindowAction()->text(), QStringLiteral("Pexora"));
    QCOMPARE(app->commands()->mainWindowAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    QCOMPARE(app->commands()->supportAction()->text(), QStringLiteral("Contact Support…"));
    // A running updater that can check: both entries on.
    QVERIFY(app->updateCommands()->checkAction()->isEnabled());
    QVERIFY(app->updateCommands()->automaticAction()->isEnabled());
}

void tst_PexoraApp::scanMenuFollowsTheFocusedWindow()
{
    std::unique_ptr<PexoraApp> app = launch(true, Status::authorized, Status::authorized);
    QTRY_COMPARE(app->rootView()->screen(), Screen::ready);
    QAction *scan = app->commands()->scanAction();
    QTRY_VERIFY(scan->isEnabled());

    app->openSettings();
    QVERIFY(QTest::qWaitForWindowActive(app->settingsWindow()));
    // The scan action is enabled only while the main window is the active one.
    QTRY_VERIFY(!scan->isEnabled());
    QCOMPARE(scan->text(), QStringLiteral("Start Scan"));
    // Chosen anyway (its shortcut in the settings window), it does nothing.
    scan->trigger();
    QCOMPARE(app->rootView()->screen(), Screen::ready);

    // Windows are opened by object name; "main" is the main window.
    app->openWindow(QStringLiteral("main"));
    QVERIFY(QTest::qWaitForWindowActive(app->mainWindow()));
    QTRY_VERIFY(scan->isEnabled());
    scan->trigger();
    QCOMPARE(app->rootView()->screen(), Screen::scanner);
}

void tst_PexoraApp::windowMenuBringsBackTheMainWindow()
{
    std::unique_ptr<PexoraApp> app = launch(false, Status::authorized, Status::notDetermined);
    app->openSettings();
    QVERIFY(QTest::qWaitForWindowActive(app->settingsWindow()));
    app->mainWindow()->close();
    QVERIFY(!app->mainWindow()->isVisible());
    // The settings window stays, so the application goes on.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // Ctrl+0 is the Window menu's main-window shortcut, which works from the settings window too.
    QTest::keyClick(app->settingsWindow(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(app->mainWindow()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(app->mainWindow()));
    // The root view kept its state.
    QVERIFY(app->rootView());
}

void tst_PexoraApp::reopenCheckAfterLaunch()
{
    std::unique_ptr<PexoraApp> app = launch(false, Status::authorized, Status::notDetermined);
    QMainWindow *main = app->mainWindow();

    // Only the settings window visible: the main window opens.
    app->openSettings();
    main->hide();
    // With only the settings window visible, the main window is shown again.
    reopenMainWindowIfNeeded();
    QVERIFY(main->isVisible());

    // A visible window whose identifier begins with "main" counts as the main window.
    main->hide();
    QWidget other;
    other.setObjectName(QStringLiteral("main-inspector"));
    other.show();
    // Any visible window whose object name starts with "main" counts, so the real main window
    // stays hidden.
    reopenMainWindowIfNeeded();
    QVERIFY(!main->isVisible());
    other.hide();

    // Without built commands nothing opens.
    PXCommands::clearOpenWindowAction();
    reopenMainWindowIfNeeded();
    QVERIFY(!main->isVisible());
}

void tst_PexoraApp::helpMenuOpensTheLinks()
{
    QList<QUrl> opened;
    // What a link that nothing opens shows is tst_PXLinks's.
    PXLinks::setOpener([&opened](const QUrl &url, std::function<void(bool)> done) {
        opened.append(url);
        done(true);
    });
    // Only the website and support mail are set; the first and last values stay empty.
    PXLinks::setValues({{}, QUrl(QStringLiteral("https://vornel.test/apps/pexora")),
                        PXLinks::supportMail(QStringLiteral("help@vornel.test")), {}});
    std::unique_ptr<PexoraApp> app = launch(false, Status::authorized, Status::notDetermined);
    app->commands()->websiteAction()->trigger();
    app->commands()->supportAction()->trigger();
    QCOMPARE(opened, (QList<QUrl>{PXLinks::websiteURL(), PXLinks::supportMailURL()}));
    // The support mail address carries a percent-encoded subject.
    QCOMPARE(PXLinks::supportMailURL().query(QUrl::FullyEncoded), QStringLiteral("subject=Pexora%20Support%20Inquiry"));
    // The first app is destroyed before the second launch, so its windows and actions are gone.
    app.reset();

    // A build without the links: the items stay in the menu, disabled.
    PXLinks::setValues({});
    opened.clear();
    app = launch(false, Status::authorized, Status::notDetermined);
    QVERIFY(!app->commands()->websiteAction()->isEnabled());
    QVERIFY(!app->commands()->supportAction()->isEnabled());
    // Triggering a disabled QAction does nothing, so the opener is never called.
    app->commands()->websiteAction()->trigger();
    QVERIFY(opened.isEmpty());
}

void tst_PexoraApp::overlayOverTheApplication()
{
    // The status is set before launch, so the overlay appears as soon as the ready screen is
    // built.
    m_account->setStatus(PXAccountModelInterface::ServiceStatus{true});
    std::unique_ptr<PexoraApp> app = launch(true, Status::authorized, Status::authorized);
    QTRY_COMPARE(app->rootView()->screen(), Screen::ready);
    QVERIFY(app->rootView()->updateRequiredOverlay());
    QVERIFY(app->rootView()->updateRequiredOverlay()->isVisible());
    m_account->setStatus(PXAccountModelInterface::ServiceStatus{false});
    // The overlay goes away at once when the status changes, with no event-loop turn needed.
    QVERIFY(!app->rootView()->updateRequiredOverlay());
}

// QTEST_MAIN gives the full QApplication that the windows, menus and key clicks need.
QTEST_MAIN(tst_PexoraApp)
#include "tst_PexoraApp.moc"
