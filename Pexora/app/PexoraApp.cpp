/*
 * Builds and owns the application's windows and menus around services it starts or is given. The
 * constructor reads the test-mode flag, makes the launch delegate and picks the updater (the one
 * in Options or the shared one). Outside test mode it then starts the account model, the
 * permission registry and the updater, in that order. launch() builds the main and settings
 * windows, the shared actions and commands, gives both windows the same menus, wires the Scan
 * menu's refresh and shows the main window between the delegate's two launch hooks. The settings
 * window gets its account screen only when it first opens.
 */
#include "Pexora/app/PexoraApp.h"

#include "Pexora/app/MacAppDelegate.h"
#include "Pexora/app/PXAccountModelInterface.h"
#include "Pexora/account/PXAccountView.h"
#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXBundleInfo.h"
#include "Pexora/app/PXCommands.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/app/PXPermission.h"
#include "Pexora/app/PXStartupReport.h"
#include "Pexora/app/PXUpdateCommands.h"
#include "Pexora/app/PXUpdater.h"
#include "Pexora/ui/ScannerHost.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>

#include "Pexora/detail/PXScannerDetailView.h"

namespace {

// The account screen over the application's account, writing to support through the shell's link.
PXAccountView *makeAccountView(QWidget *parent)
{
    // The first two dependency slots are passed null; the support mail link goes in third, and
    // opening a link is routed to PXLinks::open.
    return new PXAccountView({nullptr, nullptr, PXLinks::supportMailURL(), [](const QUrl &url) { PXLinks::open(url); }},
                             parent);
}

} // namespace

bool PexoraApp::isTestEnvironment(const QProcessEnvironment &environment)
{
    // Present with any value, an empty one included.
    return environment.contains(QLatin1String(testModeKey));
}

PexoraApp::PexoraApp() : PexoraApp(Options{}) {}

PexoraApp::PexoraApp(Options options) : m_options(std::move(options))
{
    // Decided once, from the environment in Options, which defaults to the process's own. Test
    // mode skips startServices() and leaves the main window empty.
    m_isUnitTesting = isTestEnvironment(m_options.environment);
    m_delegate = std::make_unique<MacAppDelegate>(
        m_options.crashReporter.value_or(PXCrashReporter::bundleConfig(m_isUnitTesting)));
    // The updater is not owned here: it is either the caller's or the shared one, whose parent is
    // the application object.
    m_updater = m_options.updater ? m_options.updater : &PXUpdater::shared();
    if (!m_isUnitTesting)
        startServices();
}

PexoraApp::~PexoraApp()
{
    // The windows go before the services they use.
    delete m_settingsWindow;
    // Both members are QPointers, so a window already destroyed elsewhere reads null and deleting
    // it does nothing.
    delete m_mainWindow;
}

void PexoraApp::startServices()
{
    // In this order, each to its return, before any window content is built.
    PXAccountModelInterface &account =
        m_options.root.account ? *m_options.root.account : PXAccountModelInterface::shared();
    account.start();
    PXPermission &permissions = m_options.root.permissions ? *m_options.root.permissions : PXPermission::shared();
    permissions.configure({PXPermission::PXPermissionKind::network1}, {});
    // With no feed configured this only logs, and the updater stays not started. A failed start is
    // kept and shown when the user asks for a check.
    m_updater->start();
}

void PexoraApp::launch()
{
    // Second and later calls return at once, so run() after launch() builds no second set of
    // windows.
    if (m_launched)
        return;
    m_launched = true;
    m_delegate->applicationWillFinishLaunching();

    // buildMenus() reads the three actions and m_updateCommands, so it must run after they are all
    // created below.
    m_mainWindow = buildMainWindow();
    m_settingsWindow = buildSettingsWindow();
    m_commands = new PXCommands([this](const QString &identifier) { openWindow(identifier); },
                                [this] { return focusedScanCommand(); }, this);
    m_updateCommands = new PXUpdateCommands(*m_updater, this);
    m_aboutAction = new QAction(tr("About Pexora"), this);
    connect(m_aboutAction, &QAction::triggered, this, &PexoraApp::showAbout);
    m_settingsAction = new QAction(tr("Settings…"), this);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(m_settingsAction, &QAction::triggered, this, &PexoraApp::openSettings);
    m_quitAction = new QAction(tr("Quit Pexora"), this);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setMenuRole(QAction::QuitRole);
    // Quit is queued, so the menu action that triggered it returns before the event loop is asked
    // to exit.
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    buildMenus(m_mainWindow);
    buildMenus(m_settingsWindow);

    // The Scan menu follows the focused window and what its screen publishes.
    connect(qApp, &QApplication::focusWindowChanged, m_commands, &PXCommands::refresh);
    // In test mode there is no root view, so the Scan menu follows only focus changes.
    if (m_rootView)
        connect(m_rootView, &RootView::scanCommandChanged, m_commands, &PXCommands::refresh);

    PXStartupReport::watch(m_mainWindow);
    m_mainWindow->show();
    // The finished hook runs after the main window is shown; the will-finish hook ran before any
    // window existed.
    m_delegate->applicationDidFinishLaunching();
}

int PexoraApp::run()
{
    launch();
    // exec() returns the code passed to the application's exit, and 0 after quit(); run() returns
    // that code.
    return QApplication::exec();
}

QMainWindow *PexoraApp::buildMainWindow()
{
    auto *window = new QMainWindow;
    window->setObjectName(PXCommands::mainWindowIdentifier());
    window->setWindowTitle(QStringLiteral("Pexora"));
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(defaultWidth, defaultHeight);
    // In test mode there is no RootView, so rootView() stays null and focusedScanCommand() returns
    // none.
    if (m_isUnitTesting) {
        // A clear view that draws nothing.
        window->setCentralWidget(new QWidget(window));
        return window;
    }
    // Each dependency left empty in Options is filled here: the application's updater, opening
    // settings, and a scanner factory. That factory wires a ScannerHost with settings, the account
    // view, the links and the detail view.
    RootView::Dependencies deps = m_options.root;
    if (!deps.updater)
        deps.updater = m_updater;
    if (!deps.openSettings)
        deps.openSettings = [this] { openSettings(); };
    if (!deps.scannerFactory) {
        deps.scannerFactory = [this](QWidget *parent) {
            auto *host = new ScannerHost(parent);
            host->setOpenSettings([this] { openSettings(); });
            host->setAccountViewFactory([](QWidget *sheet) {
                return makeAccountView(sheet);
            });
            host->setLinks({PXLinks::appStoreURL(), PXLinks::websiteURL(), PXLinks::supportMailURL()});
            // The detail screen follows its device across snapshots instead of being rebuilt.
            host->setDetailViewFactory(
                [](const PXScannerItemPtr &item, PXScannerDelegate *delegate, QWidget *parent) -> QWidget * {
                    return new PXScannerDetailView(item, delegate, parent);
                },
                [](QWidget *view, const PXScannerItemPtr &item) {
                    // Updates a detail view in place with the new snapshot's item; the view is one
                    // that the factory above created.
                    static_cast<PXScannerDetailView *>(view)->setItem(item);
                });
            return host;
        };
    }
    m_rootView = new RootView(std::move(deps), window);
    window->setCentralWidget(m_rootView);
    return window;
}

QMainWindow *PexoraApp::buildSettingsWindow()
{
    auto *window = new QMainWindow;
    window->setObjectName(settingsWindowIdentifier());
    window->setWindowTitle(tr("Settings"));
    // Its content, the account screen, is made when the window first opens (openWindow).
    window->resize(560, 620);
    return window;
}

void PexoraApp::buildMenus(QMainWindow *window)
{
    // Every window carries the same menus, built on the same actions.
    QMenuBar *bar = window->menuBar();
    QMenu *appMenu = bar->addMenu(QStringLiteral("Pexora"));
    appMenu->addAction(m_aboutAction);
    // Where the update items go in the app menu is left to PXUpdateCommands; it gets the About
    // action as its reference point.
    m_updateCommands->addTo(appMenu, m_aboutAction);
    appMenu->addSeparator();
    appMenu->addAction(m_settingsAction);
    appMenu->addSeparator();
    appMenu->addAction(m_quitAction);

    // Called once per window, so each window's bar gets its own menus built on the shared actions
    // and commands.
    m_commands->addScanMenu(bar);
    QMenu *windowMenu = bar->addMenu(tr("Window"));
    m_commands->addWindowItems(windowMenu);
    QMenu *helpMenu = bar->addMenu(tr("Help"));
    m_commands->addHelpItems(helpMenu);
}

std::optional<PXScanCommand> PexoraApp::focusedScanCommand() const
{
    // Only the main window publishes a scan command, and only while it has the focus.
    if (!m_rootView || !m_mainWindow || QApplication::activeWindow() != m_mainWindow)
        return std::nullopt;
    // Whatever the root view publishes for its current screen; that may itself be none.
    return m_rootView->scanCommand();
}

void PexoraApp::openWindow(const QString &identifier)
{
    // An unknown identifier resolves to null and is ignored. data() also reads null for a window
    // that was destroyed.
    QMainWindow *window = identifier == settingsWindowIdentifier() ? m_settingsWindow.data()
                          : identifier == PXCommands::mainWindowIdentifier() ? m_mainWindow.data()
                                                                             : nullptr;
    if (!window)
        return;
    // The account screen is built when the settings window first opens, so that a run that never
    // shows it (test mode) builds no account.
    if (window == m_settingsWindow && !qobject_cast<PXAccountView *>(window->centralWidget()))
        window->setCentralWidget(makeAccountView(window));
    // A minimized window is restored first. Otherwise show() makes a hidden window visible and
    // leaves a visible one as it is.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    // Raised and activated in every case, so a window that is already open comes to the front.
    window->raise();
    window->activateWindow();
}

void PexoraApp::showAbout()
{
    const PXBundleInfo &bundle = PXBundleInfo::main();
    // The main text is the display name; the informative text shows the short version, then the
    // build in parentheses. For example, "2.1" and "45" give "Version 2.1 (45)". The box deletes
    // itself on close.
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("About Pexora"), bundle.displayName());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(tr("Version %1 (%2)").arg(bundle.shortVersion(), bundle.version()));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}
