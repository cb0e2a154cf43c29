#pragma once

#include "Pexora/ui/PXScanCommand.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

// The application's own menu commands: the Scan menu, which acts on the scan command of the
// focused window, the Window menu's item that brings back the main window, and the Help menu.
// The actions are shared by the menu bars of every window, so their shortcuts work in any of
// them. Main thread.
class PXCommands : public QObject
{
    Q_OBJECT
public:
    // Opens the window with the given identifier, or brings it to the front.
    using OpenWindowAction = std::function<void(const QString &identifier)>;
    // The scan command of the focused window, if it publishes one.
    using FocusedCommand = std::function<std::optional<PXScanCommand>()>;

    static QString mainWindowIdentifier() { return QStringLiteral("main"); }

    PXCommands(OpenWindowAction openWindow, FocusedCommand focusedCommand, QObject *parent = nullptr);
    ~PXCommands() override;

    // The process's copy of the window-opening action: absent until commands are first built,
    // then the latest one.
    static const OpenWindowAction &openWindowAction();
    static void clearOpenWindowAction();

    // The Scan menu, appended to `bar`.
    QMenu *addScanMenu(QMenuBar *bar);
    // "Pexora" (Ctrl+0) at the top of the Window menu.
    void addWindowItems(QMenu *windowMenu);
    // "Pexora Website" and "Contact Support…".
    void addHelpItems(QMenu *helpMenu);

    // Reads the focused command again and updates the Scan items' titles and states.
    void refresh();
    std::optional<PXScanCommand> focusedCommand() const;

    QAction *scanAction() const { return m_scan; }
    QAction *showSummaryAction() const { return m_showSummary; }
    QAction *mainWindowAction() const { return m_mainWindow; }
    QAction *websiteAction() const { return m_website; }
    QAction *supportAction() const { return m_support; }

private:
    void performScan();
    void performShowSummary();

    OpenWindowAction m_openWindow;
    FocusedCommand m_focusedCommand;
    QAction *m_scan = nullptr;
    QAction *m_showSummary = nullptr;
    QAction *m_mainWindow = nullptr;
    QAction *m_website = nullptr;
    QAction *m_support = nullptr;
};

// After launch: opens the main window unless a visible window's identifier begins with "main".
// Does nothing when the commands were never built.
void reopenMainWindowIfNeeded();
