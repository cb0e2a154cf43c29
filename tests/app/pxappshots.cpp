// The main window in its states, saved as screenshots for looking at:
// `pxappshots --out DIR [--size WxH]
//  [--state background,permission,ready,ready-focus,scanner,overlay-ready,overlay-scanner,link-not-opened]`.
// "link-not-opened" is Help > Pexora Website on a desktop whose xdg-open finds no program for it;
// the message is saved on its own (app-link-not-opened-message.png) and, under Xvfb, over the window.
// It runs the real application over scripted permission items, a stand-in account model and the
// scripted scan engine, so no network is touched.
#include "PXShellTestSupport.h"

#include "PXAccountModelStub.h"
#include "Pexora/app/PXReadyView.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/app/PXUpdater.h"
#include "Pexora/app/PexoraApp.h"
#include "Pexora/ui/ScannerHost.h"

#include "PXFakeXdgOpen.h"
#include "PXScreenshotTool.h"
#include "Pexora/app/PXCommands.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/ui/DesktopOpener.h"

#include <QApplication>
#include <QMessageBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

using Status = PXPermission::PXPermissionStatus;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pxappshots"));

    QCommandLineParser parser;
    // These are the default states; ready-focus and link-not-opened are shot only when --state
    // names them.
    const PXScreenshotTool::Options shots(parser, QStringLiteral("background,permission,ready,scanner,overlay-ready,overlay-scanner"));
    const QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("Milliseconds before each shot."),
                                        QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption holdOption(QStringLiteral("hold"),
                                        QStringLiteral("Seconds to keep each state on screen after its shot "
                                                       "(for CPU measurements)."),
                                        QStringLiteral("s"), QStringLiteral("0"));
    parser.addOptions({waitOption, holdOption});
    parser.process(application);

    const QDir out = shots.out(parser);
    const QSize windowSize = shots.size(parser);
    const int wait = parser.value(waitOption).toInt();
    // One crash directory serves every state and is removed when main returns.
    QTemporaryDir crashDir;

    int failures = 0;
    for (const QString &state : shots.states(parser)) {
        // Only background and permission start with nothing granted, so those two screens show the
        // permission flow, and every other state starts past it.
        const bool granted = state != QLatin1String("background") && state != QLatin1String("permission");
        PXShellTest::isolateSettings(granted);

        PXAccountModelStub account;
        // Overlay states give the stub a status at once; the others leave it unset, so the
        // start-up wait runs until statusTimeout.
        if (state.startsWith(QLatin1String("overlay")))
            account.setStatus(PXAccountModelInterface::ServiceStatus{true});
        PXPermission permissions;
        // Each item starts authorized when granted, else notDetermined, and answers any request
        // with authorized on a later event-loop turn.
        permissions.setItemFactory([granted](PXPermission::PXPermissionKind kind) {
            auto item = std::make_shared<PXShellTestItem>(kind, granted ? Status::authorized : Status::notDetermined);
            item->answer = Status::authorized;
            return item;
        });
        PXUpdater updater(PXUpdateChecker::Config{});
        PXScanner::Handle scanner = PXShellTest::scriptedScanner();

        PexoraApp::Options options;
        // The app gets an empty process environment instead of the caller's.
        options.environment = QProcessEnvironment();
        options.root.account = &account;
        options.root.permissions = &permissions;
        // Background gets 60 s, so the unanswered status wait is still running when the shot is
        // taken; every other state waits only 100 ms before going on.
        options.root.statusTimeout = state == QLatin1String("background") ? std::chrono::milliseconds(60000)
                                                                          : std::chrono::milliseconds(100);
        // The factory holds scanner by reference, and app is declared after it, so app is
        // destroyed first and no ScannerHost outlives the engine; account, permissions and updater
        // outlive app for the same reason.
        options.root.scannerFactory = [&scanner](QWidget *parent) { return new ScannerHost(*scanner, parent); };
        options.updater = &updater;
        PXCrashReporter::Config crash;
        crash.directory = crashDir.path();
        crash.sendReports = false;
        options.crashReporter = crash;

        // The links are set before the app is built, so the Help menu's website item has an
        // address to open.
        if (state == QLatin1String("link-not-opened"))
            PXLinks::setValues({{}, PXLinks::webLink(QStringLiteral("https://vornel.test/apps/pexora")), {}, {}});
        PexoraApp app(options);
        app.launch();
        app.mainWindow()->resize(windowSize);
        (void)QTest::qWaitForWindowExposed(app.mainWindow());
        // A short settle time after exposure, before any state-specific steps.
        QTest::qWait(300);
        if (state == QLatin1String("ready-focus")) {
            // The Account button as keyboard focus leaves it, ring and all.
            (void)QTest::qWaitFor([&] { return app.rootView()->screen() == RootView::Screen::ready; }, 3000);
            app.mainWindow()->activateWindow();
            (void)QTest::qWaitForWindowActive(app.mainWindow());
            PXButton *account = app.rootView()->readyView()->accountButton();
            // Clearing first makes the next call a real focus change even if the button already
            // held focus.
            account->clearFocus();
            account->setFocus(Qt::TabFocusReason);
        }
        // Matches both scanner and overlay-scanner, which both start a scan once the ready screen
        // shows.
        if (state.endsWith(QLatin1String("scanner"))) {
            (void)QTest::qWaitFor([&] { return app.rootView()->screen() == RootView::Screen::ready; }, 3000);
            app.rootView()->startScan();
        }
        // The --wait delay, 1500 ms by default, before each shot.
        QTest::qWait(wait);

        if (state == QLatin1String("link-not-opened")) {
            // The fake xdg-open exits with 3, the "no program" status, so the opener shows its
            // not-opened message; the fake lasts until the end of this block.
            PXFakeXdgOpen xdgOpen(3);
            app.mainWindow()->activateWindow();
            (void)QTest::qWaitForWindowActive(app.mainWindow());
            app.commands()->websiteAction()->trigger();
            // The message is found by object name among visible top-level widgets, polling for up
            // to 10 s.
            QMessageBox *box = nullptr;
            (void)QTest::qWaitFor(
                [&box] {
                    for (QWidget *widget : QApplication::topLevelWidgets()) {
                        if (widget->objectName() == QLatin1String(DesktopOpener::notOpenedAlertName) && widget->isVisible())
                            box = qobject_cast<QMessageBox *>(widget);
                    }
                    return box != nullptr;
                },
                10000);
            QTest::qWait(500);
            if (!box) {
                qWarning("no message for the link");
                ++failures;
            } else {
                const QString file = out.filePath(QStringLiteral("app-link-not-opened-message.png"));
                if (!PXScreenshotTool::shoot(*box).save(file))
                    ++failures;
                // The offscreen platform has no real screen to grab; elsewhere the whole screen is
                // grabbed, so the message shows over the window, and a failed save there is not
                // counted.
                if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
                    const QImage screen = app.mainWindow()->windowHandle()->screen()->grabWindow(0).toImage();
                    (void)screen.save(out.filePath(QStringLiteral("app-link-not-opened.png")));
                }
                std::fprintf(stdout, "shot %s\n", qPrintable(state));
                box->close();
            }
            // This state has no window shot of its own and skips the hold.
            continue;
        }

        // Gives app-ready.png for the state ready, for example.
        const QString file = out.filePath(QStringLiteral("app-%1.png").arg(state));
        if (!PXScreenshotTool::shoot(*app.mainWindow()).save(file)) {
            qWarning("could not save %s", qPrintable(file));
            ++failures;
        }
        std::fprintf(stdout, "shot %s\n", qPrintable(state));
        std::fflush(stdout);
        // --hold is in seconds: 5 keeps the state running for 5000 ms.
        if (const int hold = parser.value(holdOption).toInt(); hold > 0) {
            // A plain event loop, as the application runs: no polling of its own.
            QEventLoop loop;
            QTimer::singleShot(hold * 1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // Exit status 1 if any shot could not be taken or saved.
    return failures == 0 ? 0 : 1;
}
