/*
 * Builds the shared QActions for the Scan, Window and Help menus. It also keeps a process-wide
 * copy of the window-opening action, so reopenMainWindowIfNeeded works without a reference to any
 * command set. The Scan items are refreshed from the focused-command callback at construction and
 * whenever the Scan menu is about to show, and the perform methods ask the callback again when
 * triggered. The newest command set owns the shared copy and clears it when destroyed.
 */
#include "Pexora/app/PXCommands.h"

#include "Pexora/app/PXLinks.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

PXCommands::OpenWindowAction &sharedOpenWindow()
{
    static PXCommands::OpenWindowAction action;
    return action;
}

// The command set whose action the process holds, so that it never outlives its owner.
const PXCommands *sharedOwner = nullptr;

QString startScanTitle()
{
    return QObject::tr("Start Scan");
}

} // namespace

PXCommands::PXCommands(OpenWindowAction openWindow, FocusedCommand focusedCommand, QObject *parent)
    : QObject(parent)
    , m_openWindow(std::move(openWindow))
    , m_focusedCommand(std::move(focusedCommand))
{
    // The newest command set replaces any earlier copy and becomes its owner, so the destructor of
    // an older set leaves the copy alone.
    sharedOpenWindow() = m_openWindow;
    sharedOwner = this;

    m_scan = new QAction(startScanTitle(), this);
    m_scan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_scan, &QAction::triggered, this, &PXCommands::performScan);

    m_showSummary = new QAction(tr("Show Summary"), this);
    m_showSummary->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
    connect(m_showSummary, &QAction::triggered, this, &PXCommands::performShowSummary);

    m_mainWindow = new QAction(QStringLiteral("Pexora"), this);
    m_mainWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    // m_openWindow may be empty, in which case choosing the item does nothing.
    connect(m_mainWindow, &QAction::triggered, this, [this] {
        if (m_openWindow)
            m_openWindow(mainWindowIdentifier());
    });

    m_website = new QAction(tr("Pexora Website"), this);
    connect(m_website, &QAction::triggered, this, [] { PXLinks::open(PXLinks::websiteURL()); });
    m_support = new QAction(tr("Contact Support…"), this);
    connect(m_support, &QAction::triggered, this, [] { PXLinks::open(PXLinks::supportMailURL()); });
    // A link the build does not set leads nowhere.
    m_website->setEnabled(!PXLinks::websiteURL().isEmpty());
    m_support->setEnabled(!PXLinks::supportMailURL().isEmpty());

    refresh();
}

PXCommands::~PXCommands()
{
    // Only the owner clears the shared copy, so destroying an older set keeps the newer set's
    // action.
    if (sharedOwner == this) {
        sharedOpenWindow() = {};
        sharedOwner = nullptr;
    }
}

const PXCommands::OpenWindowAction &PXCommands::openWindowAction()
{
    return sharedOpenWindow();
}

void PXCommands::clearOpenWindowAction()
{
    // Clears the copy even while a command set exists; that set's destructor then finds no
    // matching owner and leaves the copy as it is.
    sharedOpenWindow() = {};
    sharedOwner = nullptr;
}

QMenu *PXCommands::addScanMenu(QMenuBar *bar)
{
    QMenu *menu = bar->addMenu(tr("Scan"));
    menu->addAction(m_scan);
    menu->addAction(m_showSummary);
    // The focused window may have changed its mind since the last notice.
    connect(menu, &QMenu::aboutToShow, this, &PXCommands::refresh);
    return menu;
}

void PXCommands::addWindowItems(QMenu *windowMenu)
{
    const QList<QAction *> existing = windowMenu->actions();
    // Placed before the first existing item; insertAction with null appends, which covers an empty
    // menu.
    windowMenu->insertAction(existing.isEmpty() ? nullptr : existing.first(), m_mainWindow);
}

void PXCommands::addHelpItems(QMenu *helpMenu)
{
    helpMenu->addAction(m_website);
    helpMenu->addAction(m_support);
}

std::optional<PXScanCommand> PXCommands::focusedCommand() const
{
    // Without a callback there is no focused command.
    return m_focusedCommand ? m_focusedCommand() : std::nullopt;
}

void PXCommands::refresh()
{
    const std::optional<PXScanCommand> command = focusedCommand();
    // Example: with no focused command the title returns to "Start Scan" and both items are
    // disabled. With a command that has no showSummary, Scan is enabled under that command's title
    // but Show Summary stays off.
    m_scan->setText(command ? command->title : startScanTitle());
    m_scan->setEnabled(command.has_value());
    m_showSummary->setEnabled(command && command->showSummary);
}

// Both actions read the focused command again when chosen, so that they never act for a window
// that lost the focus since the menu was last brought up to date.
void PXCommands::performScan()
{
    if (const std::optional<PXScanCommand> command = focusedCommand(); command && command->perform)
        command->perform();
}

void PXCommands::performShowSummary()
{
    if (const std::optional<PXScanCommand> command = focusedCommand(); command && command->showSummary)
        command->showSummary();
}

void reopenMainWindowIfNeeded()
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        // A window's objectName serves as its identifier; a prefix match lets any visible window
        // whose name starts with the main identifier count.
        if (widget->isWindow() && widget->isVisible()
            && widget->objectName().startsWith(PXCommands::mainWindowIdentifier()))
            return;
    }
    // An empty action, because no command set was built or the copy was cleared, tests false, so
    // nothing opens.
    if (const PXCommands::OpenWindowAction &open = PXCommands::openWindowAction())
        open(PXCommands::mainWindowIdentifier());
}
