/*
 * Drives RootView through its start-up, permission, ready and scanner screens and its
 * update-required notice. It uses a stub account model, a real permission registry whose items
 * come from a factory, an updater and a scripted scanner. init builds these collaborators fresh,
 * makeRoot configures the registry and builds the view over them, and cleanup tears the view down
 * before the objects it was given. Screen changes and status waits run on the event loop, so most
 * tests show the root and then wait with QTRY macros or reach before checking anything.
 */
#include "PXShellTestSupport.h"

#include "PXAccountModelStub.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/app/PXPermissionRow.h"
#include "Pexora/app/PXPermissionView.h"
#include "Pexora/app/PXReadyView.h"
#include "Pexora/app/PXUpdateRequiredOverlay.h"
#include "Pexora/app/PXUpdater.h"
#include "Pexora/app/RootView.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/ScannerHost.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Screen = RootView::Screen;
using Status = PXPermission::PXPermissionStatus;
using ServiceStatus = PXAccountModelInterface::ServiceStatus;

// Each private slot is one Qt Test function, and a _data slot feeds rows to the slot of the same
// name without the suffix. init and cleanup run around every function and every data row.
class tst_RootView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Start-up.
    void firstLaunchShowsOnlyTheBackgroundUntilTheWaitEnds();
    void waitEndsOnAFinalStatus_data();
    void waitEndsOnAFinalStatus();
    void continueMovesToReady();
    void returningUserGoesStraightToReady();
    void returningUserWithAMissingPermissionStays_data();
    void returningUserWithAMissingPermissionStays();
    void lateRecheckNeverGoesBack();

    // Ready to scanner.
    void startScanMovesToTheScannerWithAFade();
    void readyScreenButtonsStartTheScanOrOpenSettings();
    void scanCommandFollowsTheScreen();

    // The notice and the account model.
    void overlayCoversEveryScreen_data();
    void overlayCoversEveryScreen();
    void overlayFollowsTheStatus_data();
    void overlayFollowsTheStatus();
    void overlayButtons();
    void activationAsksForARefresh();

private:
    // granted picks a returning user (true) or a first launch (false). answer is what each
    // permission item replies to a request, and nullopt leaves requests pending until complete is
    // called. initial is the item's status before any request, and timeout bounds the wait for the
    // account status.
    void makeRoot(bool granted, std::optional<Status> answer, Status initial = Status::notDetermined,
                  std::chrono::milliseconds timeout = 300ms);
    void reach(Screen screen);
    std::shared_ptr<PXShellTestItem> item() const;

    // These are owned here so a test can set a status before makeRoot and count verify and refresh
    // calls afterwards; RootView only receives raw pointers to them.
    std::unique_ptr<PXAccountModelStub> m_account;
    std::unique_ptr<PXPermission> m_permissions;
    std::unique_ptr<PXUpdater> m_updater;
    // The scanner factory dereferences this whenever RootView asks for a scanner host, so it has
    // to outlive m_root.
    PXScanner::Handle m_scanner;
    std::unique_ptr<RootView> m_root;
    // Counts calls of the openSettings dependency; init resets it, and so does each round of the
    // ready-screen loop.
    int m_settingsOpened = 0;
};

// Runs before every test function and every data row, so none inherits an account status,
// permission state or scanner from an earlier one.
void tst_RootView::init()
{
    m_account = std::make_unique<PXAccountModelStub>();
    m_permissions = std::make_unique<PXPermission>();
    m_updater = std::make_unique<PXUpdater>(PXUpdateChecker::Config{});
    m_scanner = PXShellTest::scriptedScanner();
    m_settingsOpened = 0;
}

void tst_RootView::cleanup()
{
    // The view goes first because it holds raw pointers to the account, permissions and updater,
    // and a factory that reads m_scanner.
    m_root.reset();
    // Any message box still open is a top-level window that would carry into the next test, so it
    // is closed here.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(w))
            w->close();
    }
    m_scanner.reset();
    m_permissions.reset();
    m_updater.reset();
    m_account.reset();
    // Clears the opener installed by overlayButtons, whose lambda captured a list local to that
    // test.
    PXLinks::setOpener({});
}

void tst_RootView::makeRoot(bool granted, std::optional<Status> answer, Status initial,
                            std::chrono::milliseconds timeout)
{
    PXShellTest::isolateSettings(granted);
    // Every item the registry creates is a PXShellTestItem starting at initial and replying with
    // answer, which is what lets item() downcast it.
    m_permissions->setItemFactory([answer, initial](PXPermission::PXPermissionKind kind) {
        auto item = std::make_shared<PXShellTestItem>(kind, initial);
        item->answer = answer;
        return item;
    });
    // Exactly one required permission, network1; the "no items at all" row later reconfigures with
    // none.
    m_permissions->configure({PXPermission::PXPermissionKind::network1}, {});

    RootView::Dependencies deps;
    deps.account = m_account.get();
    deps.permissions = m_permissions.get();
    deps.updater = m_updater.get();
    deps.statusTimeout = timeout;
    // openSettings only counts, so a test can see the account button reached it while the screen
    // stayed the same.
    deps.openSettings = [this] { ++m_settingsOpened; };
    // The host is built with whatever parent RootView passes in, over the shared scripted scanner.
    deps.scannerFactory = [this](QWidget *parent) { return new ScannerHost(*m_scanner, parent); };
    m_root = std::make_unique<RootView>(deps);
    // A fixed size gives the overlay check in overlayCoversEveryScreen a concrete rect to compare
    // against.
    m_root->resize(1120, 780);
}

std::shared_ptr<PXShellTestItem> tst_RootView::item() const
{
    // front() needs at least one required permission, which is why the "no items at all" row never
    // calls item().
    return std::dynamic_pointer_cast<PXShellTestItem>(m_permissions->requiredPermissions().front());
}

// Brings a shown root view to `screen` along the user's path.
void tst_RootView::reach(Screen screen)
{
    // Callers pass permissions only with a first-launch root, which stays there until Continue, so
    // there is nothing to wait for.
    if (screen == Screen::permissions)
        return;
    // Polls the event loop until the re-checks have moved a returning user to ready, failing after
    // the macro's default timeout.
    QTRY_COMPARE(m_root->screen(), Screen::ready);
    if (screen == Screen::scanner) {
        m_root->startScan();
        QCOMPARE(m_root->screen(), Screen::scanner);
    }
}

void tst_RootView::firstLaunchShowsOnlyTheBackgroundUntilTheWaitEnds()
{
    // granted false gives the first-launch path; 400 ms is the status timeout the measured time is
    // checked against below.
    makeRoot(false, Status::authorized, Status::notDetermined, 400ms);
    QElapsedTimer clock;
    clock.start();
    m_root->show();
    QCOMPARE(m_root->screen(), Screen::permissions);
    QVERIFY(!m_root->statusWaitDone());
    // No permission view exists yet, and the current widget is the background alone.
    QVERIFY(!m_root->permissionView());
    QVERIFY(qobject_cast<PXBackground *>(m_root->currentScreenWidget()));

    QSignalSpy waitDone(m_root.get(), &RootView::statusWaitDoneChanged);
    // The stand-in has no status, so the wait runs to its timeout, polling in 0.1 s steps: never
    // sooner, and (the spy's limit) not endlessly later, however late a busy machine's timers run.
    QVERIFY(waitDone.wait(10000));
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_root->permissionView());
    // Showing the view asked the account model to verify exactly once.
    QCOMPARE(m_account->verifyCount(), 1);
    // Nothing was asked on the user's behalf.
    QCOMPARE(item()->requests, 0);
    QCOMPARE(m_root->screen(), Screen::permissions);
}

void tst_RootView::waitEndsOnAFinalStatus_data()
{
    QTest::addColumn<bool>("provisional");
    QTest::addColumn<int>("timeoutMs");
    // A final status ends the wait long before a timeout far away; a provisional one leaves it
    // to run out.
    QTest::newRow("final status") << false << 20000;
    QTest::newRow("provisional status") << true << 1500;
}

void tst_RootView::waitEndsOnAFinalStatus()
{
    QFETCH(bool, provisional);
    QFETCH(int, timeoutMs);
    makeRoot(false, std::nullopt, Status::notDetermined, std::chrono::milliseconds(timeoutMs));
    // Sets an empty status 200 ms after the event loop runs; provisional decides whether it counts
    // as final.
    QTimer::singleShot(200, m_account.get(), [this, provisional] { m_account->setStatus(ServiceStatus{}, provisional); });
    QSignalSpy waitDone(m_root.get(), &RootView::statusWaitDoneChanged);
    // Started before the wait's own clock, so it never reads less than that one.
    QElapsedTimer clock;
    clock.start();
    m_root->show();
    // The spy allows 10 s beyond the timeout, so only a wait that never ends fails here.
    QVERIFY(waitDone.wait(timeoutMs + 10000));
    // A final status must end the wait before half the timeout, e.g. around 200 ms against a 10000
    // ms limit; a provisional one must let all 1500 ms pass.
    if (provisional)
        QVERIFY2(clock.elapsed() >= timeoutMs, qPrintable(QString::number(clock.elapsed())));
    else
        QVERIFY2(clock.elapsed() < timeoutMs / 2, qPrintable(QString::number(clock.elapsed())));
}

void tst_RootView::continueMovesToReady()
{
    makeRoot(false, Status::authorized);
    m_root->show();
    QTRY_VERIFY(m_root->permissionView());
    PXPermissionView *view = m_root->permissionView();
    // Clicking the row's action makes a request, which the item answers with authorized; the view
    // then offers Continue.
    view->rows().first()->actionButton()->click();
    QTRY_VERIFY(view->showsContinue());
    QSignalSpy screens(m_root.get(), &RootView::screenChanged);
    view->continueButton()->click();
    QCOMPARE(m_root->screen(), Screen::ready);
    // Exactly one screenChanged, from permissions straight to ready.
    QCOMPARE(screens.size(), 1);
    // Without animation.
    QVERIFY(!m_root->transitionCover());
    QVERIFY(m_root->readyView());
    // After Continue, the static hasGrantedPermissions reports true.
    QVERIFY(PXPermissionView::hasGrantedPermissions());
}

void tst_RootView::returningUserGoesStraightToReady()
{
    // A wait far longer than the re-checks take, however busy the machine.
    makeRoot(true, Status::authorized, Status::notDetermined, 60s);
    QSignalSpy screens(m_root.get(), &RootView::screenChanged);
    m_root->show();
    QTRY_COMPARE(m_root->screen(), Screen::ready);
    // Before the status wait ended: the permission screen was never offered.
    QVERIFY(!m_root->statusWaitDone());
    // One change only; the root never passed through another screen.
    QCOMPARE(screens.size(), 1);
    QVERIFY(m_root->readyView());
    // Both re-checks asked; the second joined the first request.
    QCOMPARE(item()->requests, 2);
    QCOMPARE(item()->refreshes, 1 + 2); // the registry's own, then one per re-check
    // No re-check is left outstanding once ready is reached.
    QCOMPARE(m_root->pendingRechecks(), 0);
}

void tst_RootView::returningUserWithAMissingPermissionStays_data()
{
    QTest::addColumn<bool>("withItems");
    QTest::newRow("denied") << true;
    QTest::newRow("no items at all") << false;
}

void tst_RootView::returningUserWithAMissingPermissionStays()
{
    QFETCH(bool, withItems);
    // A returning user whose item answers every request with denied.
    makeRoot(true, Status::denied);
    // An empty configuration leaves no required permissions, so this row must skip item().
    if (!withItems)
        m_permissions->configure({}, {});
    m_root->show();
    QTRY_VERIFY(m_root->statusWaitDone());
    // Both re-checks have to settle before checking that the view stayed on permissions.
    QTRY_COMPARE(m_root->pendingRechecks(), 0);
    QCOMPARE(m_root->screen(), Screen::permissions);
    QVERIFY(m_root->permissionView());
    if (withItems)
        QCOMPARE(item()->requests, 2);
}

void tst_RootView::lateRecheckNeverGoesBack()
{
    // The re-checks wait for an answer that comes only after the user went ahead.
    makeRoot(true, std::nullopt, Status::authorized);
    m_root->show();
    QTRY_VERIFY(m_root->permissionView());
    // Both re-checks are still pending, because the items were built with no answer.
    QCOMPARE(m_root->pendingRechecks(), 2);
    // The user goes ahead through Continue and starts the scan while the re-checks are pending.
    m_root->permissionView()->continueTapped();
    m_root->startScan();
    QCOMPARE(m_root->screen(), Screen::scanner);
    // Answering now resolves both pending re-checks; the screen has to stay on scanner rather than
    // fall back.
    item()->complete(Status::authorized);
    QTRY_COMPARE(m_root->pendingRechecks(), 0);
    QCOMPARE(m_root->screen(), Screen::scanner);
}

void tst_RootView::startScanMovesToTheScannerWithAFade()
{
    makeRoot(true, Status::authorized);
    m_root->show();
    reach(Screen::ready);
    m_root->startScan();
    QCOMPARE(m_root->screen(), Screen::scanner);
    QVERIFY(m_root->scannerHost());
    // The cover exists only while the fade runs, and it must be gone within 3 s.
    QVERIFY(m_root->transitionCover());
    QTRY_VERIFY_WITH_TIMEOUT(!m_root->transitionCover(), 3000);
    // The scanner window starts its scan as it appears.
    QVERIFY(m_root->scannerHost()->scannerWindow()->didAutoStart());
    // The auto-started scan reports one camera from the scripted scanner.
    QTRY_COMPARE(m_root->scannerHost()->scannerWindow()->viewModel().camerasCount(), 1);
    // No way back.
    m_root->startScan();
    QCOMPARE(m_root->screen(), Screen::scanner);
}

void tst_RootView::readyScreenButtonsStartTheScanOrOpenSettings()
{
    // Runs the whole path twice, once per start button, and resets the root and counter itself
    // because init runs only once per function.
    for (const char *which : {"play", "start"}) {
        makeRoot(true, Status::authorized);
        m_root->show();
        reach(Screen::ready);
        PXReadyView *ready = m_root->readyView();
        // The account button only calls openSettings; the screen does not change.
        m_root->readyView()->accountButton()->click();
        QCOMPARE(m_settingsOpened, 1);
        QCOMPARE(m_root->screen(), Screen::ready);
        (qstrcmp(which, "play") == 0 ? ready->playButton() : ready->startButton())->click();
        QCOMPARE(m_root->screen(), Screen::scanner);
        m_root.reset();
        m_settingsOpened = 0;
    }
}

void tst_RootView::scanCommandFollowsTheScreen()
{
    makeRoot(true, Status::authorized);
    QSignalSpy changes(m_root.get(), &RootView::scanCommandChanged);
    m_root->show();
    // No command is offered before the ready screen.
    QVERIFY(!m_root->scanCommand());
    reach(Screen::ready);
    QVERIFY(changes.size() >= 1);
    std::optional<PXScanCommand> command = m_root->scanCommand();
    QVERIFY(command);
    QCOMPARE(command->title, QStringLiteral("Start Scan"));
    QVERIFY(!command->showSummary);

    command->perform();
    QCOMPARE(m_root->screen(), Screen::scanner);
    command = m_root->scanCommand();
    QVERIFY(command);
    // Once on the scanner, the same command is titled Scan Again.
    QCOMPARE(command->title, QStringLiteral("Scan Again"));
    QVERIFY(!command->showSummary);

    ScannerHost *host = m_root->scannerHost();
    // Waits for the scan to produce sections before selecting a device.
    QTRY_VERIFY(!host->scannerWindow()->viewModel().sections().isEmpty());
    changes.clear();
    // Selecting a device makes the command offer showSummary and is announced through
    // scanCommandChanged.
    host->router().setSelection(QStringLiteral("some-device"));
    QVERIFY(changes.size() >= 1);
    command = m_root->scanCommand();
    QVERIFY(command->showSummary);
    // showSummary clears the router's selection, after which the command no longer offers it.
    command->showSummary();
    QVERIFY(!host->router().selection());
    QVERIFY(!m_root->scanCommand()->showSummary);
}

void tst_RootView::overlayCoversEveryScreen_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::newRow("permissions") << Screen::permissions;
    QTest::newRow("ready") << Screen::ready;
    QTest::newRow("scanner") << Screen::scanner;
}

void tst_RootView::overlayCoversEveryScreen()
{
    QFETCH(Screen, screen);
    // Ready and scanner need a returning user; permissions needs the first-launch path so that it
    // stays put.
    makeRoot(screen != Screen::permissions, Status::authorized);
    m_root->show();
    reach(screen);
    QVERIFY(!m_root->updateRequiredOverlay());

    QSignalSpy required(m_root.get(), &RootView::updateRequiredChanged);
    // ServiceStatus{true} marks the service deprecated, and the notice appears synchronously with
    // one signal.
    m_account->setStatus(ServiceStatus{true});
    QCOMPARE(required.size(), 1);
    PXUpdateRequiredOverlay *overlay = m_root->updateRequiredOverlay();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    // The overlay fills the root's whole rect.
    QCOMPARE(overlay->geometry(), m_root->rect());
    // On top of everything, and the screen below takes no input.
    QVERIFY(overlay->isAncestorOf(m_root->childAt(m_root->rect().center())) || m_root->childAt(m_root->rect().center()) == overlay);
    QVERIFY(!m_root->currentScreenWidget()->isEnabled());
    QCOMPARE(m_root->screen(), screen);

    // A supported status removes the overlay and enables the screen again, with a second
    // updateRequiredChanged.
    m_account->setStatus(ServiceStatus{false});
    QCOMPARE(required.size(), 2);
    QVERIFY(!m_root->updateRequiredOverlay());
    QVERIFY(m_root->currentScreenWidget()->isEnabled());
}

void tst_RootView::overlayFollowsTheStatus_data()
{
    QTest::addColumn<std::optional<ServiceStatus>>("status");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no status") << std::optional<ServiceStatus>() << false;
    // An empty ServiceStatus leaves deprecation unknown, which raises no notice, just like no
    // status at all.
    QTest::newRow("deprecation unknown") << std::optional<ServiceStatus>(ServiceStatus{}) << false;
    QTest::newRow("supported") << std::optional<ServiceStatus>(ServiceStatus{false}) << false;
    QTest::newRow("deprecated") << std::optional<ServiceStatus>(ServiceStatus{true}) << true;
}

void tst_RootView::overlayFollowsTheStatus()
{
    QFETCH(std::optional<ServiceStatus>, status);
    QFETCH(bool, shown);
    // A cached status is there before the window: the notice is there from the start.
    m_account->setStatus(status);
    makeRoot(false, Status::authorized);
    QCOMPARE(m_root->isUpdateRequired(), shown);
    QCOMPARE(m_root->updateRequiredOverlay() != nullptr, shown);
}

void tst_RootView::overlayButtons()
{
    QList<QUrl> opened;
    // Records each URL and reports success at once instead of opening anything.
    PXLinks::setOpener([&opened](const QUrl &url, std::function<void(bool)> done) {
        opened.append(url);
        done(true);
    });
    // An updater whose start failed: its check shows the failure.
    m_updater = std::make_unique<PXUpdater>(PXUpdateChecker::Config{QUrl(QStringLiteral("ftp://example.com/"))});
    m_updater->start();
    m_account->setStatus(ServiceStatus{true});
    makeRoot(false, Status::authorized);
    m_root->show();
    PXUpdateRequiredOverlay *overlay = m_root->updateRequiredOverlay();
    QVERIFY(overlay);

    overlay->downloadButton()->click();
    // The download button opens the latest download link and nothing else.
    QCOMPARE(opened, QList<QUrl>{PXLinks::latestDownloadURL()});

    // The update button stays enabled even though the updater's start failed.
    QVERIFY(overlay->updateButton()->isEnabled());
    overlay->updateButton()->click();
    bool alerted = false;
    // The alert is found by object name among the visible top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        alerted |= w->objectName() == QLatin1String(PXUpdater::alertObjectName) && w->isVisible();
    QVERIFY(alerted);
}

void tst_RootView::activationAsksForARefresh()
{
    makeRoot(false, Status::authorized);
    // Before the window shows, nothing counts.
    m_root->applicationStateChanged(Qt::ApplicationInactive);
    m_root->applicationStateChanged(Qt::ApplicationActive);
    m_root->show();
    QCOMPARE(m_account->refreshCount(), 0);
    m_root->applicationStateChanged(Qt::ApplicationInactive);
    // Going inactive asks for no refresh.
    QCOMPARE(m_account->refreshCount(), 0);
    m_root->applicationStateChanged(Qt::ApplicationActive);
    // Inactive to active asks once.
    QCOMPARE(m_account->refreshCount(), 1);
    m_root->applicationStateChanged(Qt::ApplicationActive);
    // A repeated Active with no change in between is ignored.
    QCOMPARE(m_account->refreshCount(), 1);
    m_root->applicationStateChanged(Qt::ApplicationHidden);
    // Hidden counts as leaving, so the return to Active asks again, making 2.
    m_root->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(m_account->refreshCount(), 2);
}

QTEST_MAIN(tst_RootView)
#include "tst_RootView.moc"
