#pragma once

#include "Pexora/app/PXPermission.h"
#include "Pexora/app/PXUpdateRequiredOverlay.h"
#include "Pexora/ui/PXScanCommand.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PXAccountModelInterface;
class PXPermissionView;
class PXReadyView;
class PXServiceStatusWait;
class PXUpdater;
class ScannerHost;

// The whole content of the main window. It shows one of three screens, moving forward only:
// the permission screen, the ready screen, then the scanner screen. At its first showing it
// re-checks the permissions silently for users who went through them before, and waits a
// bounded time for the account model's service status before it offers the permission screen.
// Whenever the application becomes active again it asks the account model to refresh, and
// while the service says this version is deprecated, the update-required notice covers
// whatever screen is shown. Main thread.
class RootView : public QWidget
{
    Q_OBJECT
public:
    enum class Screen { permissions, ready, scanner };
    Q_ENUM(Screen)

    using ScannerFactory = std::function<ScannerHost *(QWidget *parent)>;

    static constexpr std::chrono::milliseconds serviceStatusTimeout{5000};
    // The switch to the scanner: a critically damped spring.
    static constexpr double startScanResponse = 0.4;
    static constexpr double startScanDampingFraction = 1.0;

    // What the root view works with; each empty member means the application's own.
    struct Dependencies {
        PXAccountModelInterface *account = nullptr;
        PXPermission *permissions = nullptr;
        PXUpdater *updater = nullptr;
        ScannerFactory scannerFactory;
        // Opens the settings window (the account screen).
        std::function<void()> openSettings;
        std::chrono::milliseconds statusTimeout = serviceStatusTimeout;
    };

    explicit RootView(QWidget *parent = nullptr);
    explicit RootView(Dependencies dependencies, QWidget *parent = nullptr);
    ~RootView() override;

    Screen screen() const { return m_screen; }
    // The start-up wait for the service status is over.
    bool statusWaitDone() const { return m_statusWaitDone; }
    // The service says this version is deprecated: the notice covers the window.
    bool isUpdateRequired() const;

    // Moves to the scanner screen, with the spring. Only from the ready screen.
    void startScan();

    // The scan action of the screen shown, for the Scan menu; none on the permission screen.
    std::optional<PXScanCommand> scanCommand() const;

    // The screen shown, and its parts (null while not shown).
    QWidget *currentScreenWidget() const { return m_current; }
    PXPermissionView *permissionView() const;
    PXReadyView *readyView() const;
    ScannerHost *scannerHost() const;
    PXUpdateRequiredOverlay *updateRequiredOverlay() const { return m_overlay; }
    // The fading picture of the screen left by startScan(), while it fades.
    QWidget *transitionCover() const { return m_cover; }
    // Re-checks still waiting for a permission item.
    int pendingRechecks() const { return m_pendingRechecks; }

    // What the view does on each change of the application's state: a return to active asks the
    // account model to refresh; the state the window first appeared in does not count.
    void applicationStateChanged(Qt::ApplicationState state);

Q_SIGNALS:
    void screenChanged(RootView::Screen screen);
    void statusWaitDoneChanged();
    void updateRequiredChanged(bool required);
    // The scan command changed: read scanCommand().
    void scanCommandChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startUp();
    void recheckPermissions();
    void setScreen(Screen screen, bool animated);
    void showScreenWidget(QWidget *widget, bool animated);
    void buildPermissionScreen();
    void statusWaitFinished();
    void updateOverlay();
    void layoutChildren();

    Dependencies m_deps;
    Screen m_screen = Screen::permissions;
    bool m_started = false;
    bool m_statusWaitDone = false;
    bool m_wasActive = false;
    int m_pendingRechecks = 0;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_cover;
    QPointer<PXUpdateRequiredOverlay> m_overlay;
    PXServiceStatusWait *m_statusWait = nullptr;
};
