#pragma once

#include "Pexora/app/PXCrashReporter.h"

#include <QObject>
#include <QPalette>

#include <memory>

// The application's launch hooks: before the windows are built it forces the dark look; once
// launched it starts crash reporting and queues the check that the main window is open.
// Closing the last window quits: a Linux desktop has no dock to bring a window back from.
class MacAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit MacAppDelegate(PXCrashReporter::Config crashConfig, QObject *parent = nullptr);
    ~MacAppDelegate() override;

    // Every window, menu and alert of the process is dark from here on, whatever the desktop's
    // setting.
    void applicationWillFinishLaunching();
    // Starts the crash reporter, then queues reopenMainWindowIfNeeded() for a later turn of the
    // event loop.
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    static QPalette darkPalette();
    PXCrashReporter *crashReporter() const { return m_crashReporter.get(); }

private:
    PXCrashReporter::Config m_crashConfig;
    std::unique_ptr<PXCrashReporter> m_crashReporter;
};
