#pragma once

#include "Pexora/app/PXCrashReporter.h"
#include "Pexora/app/RootView.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>

#include <memory>
#include <optional>

class MacAppDelegate;
class PXCommands;
class PXUpdateCommands;
class PXUpdater;
class QMenuBar;

// The application: starts the long-lived services in a fixed order (the account model, the
// permission registry, the updater), then builds its two windows, the main window "main"
// whose content is the root view, and the settings window with the account screen, and their
// menus. In test mode ("XCTestConfigurationFilePath" in the environment) it starts no service
// and the main window stays empty. Main thread.
class PexoraApp : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *testModeKey = "XCTestConfigurationFilePath";
    static constexpr int defaultWidth = 1120;
    static constexpr int defaultHeight = 780;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 600;

    static QString settingsWindowIdentifier() { return QStringLiteral("settings"); }

    // What tests and tools may put in the application's place; empty members mean its own.
    struct Options {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        RootView::Dependencies root;
        PXUpdater *updater = nullptr;
        std::optional<PXCrashReporter::Config> crashReporter;
    };

    static bool isTestEnvironment(const QProcessEnvironment &environment);

    PexoraApp();
    explicit PexoraApp(Options options);
    ~PexoraApp() override;

    bool isUnitTesting() const { return m_isUnitTesting; }

    // Builds the windows and menus, shows the main window and runs the launch hooks.
    void launch();
    // launch(), then the event loop; the process's exit code.
    int run();

    // Opens the window with this identifier ("main" or "settings"), or brings it to the front.
    void openWindow(const QString &identifier);
    void openSettings() { openWindow(settingsWindowIdentifier()); }

    QMainWindow *mainWindow() const { return m_mainWindow; }
    QMainWindow *settingsWindow() const { return m_settingsWindow; }
    // Null in test mode.
    RootView *rootView() const { return m_rootView; }
    PXCommands *commands() const { return m_commands; }
    PXUpdateCommands *updateCommands() const { return m_updateCommands; }
    MacAppDelegate *delegate() const { return m_delegate.get(); }
    PXUpdater &updater() const { return *m_updater; }

private:
    void startServices();
    QMainWindow *buildMainWindow();
    QMainWindow *buildSettingsWindow();
    void buildMenus(QMainWindow *window);
    std::optional<PXScanCommand> focusedScanCommand() const;
    void showAbout();

    Options m_options;
    bool m_isUnitTesting = false;
    bool m_launched = false;
    std::unique_ptr<MacAppDelegate> m_delegate;
    PXUpdater *m_updater = nullptr;
    QPointer<QMainWindow> m_mainWindow;
    QPointer<QMainWindow> m_settingsWindow;
    QPointer<RootView> m_rootView;
    PXCommands *m_commands = nullptr;
    PXUpdateCommands *m_updateCommands = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_quitAction = nullptr;
};
