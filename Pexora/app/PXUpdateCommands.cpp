#include "Pexora/app/PXUpdateCommands.h"

#include "Pexora/app/PXUpdater.h"

#include <QAction>
#include <QMenu>

PXUpdateCommands::PXUpdateCommands(PXUpdater &updater, QObject *parent) : QObject(parent), m_updater(updater)
{
    m_check = new QAction(tr("Check for Updates…"), this);
    connect(m_check, &QAction::triggered, this, [this] { m_updater.checkForUpdates(); });
    m_automatic = new QAction(tr("Check for Updates Automatically"), this);
    m_automatic->setCheckable(true);
    connect(m_automatic, &QAction::triggered, this, &PXUpdateCommands::automaticToggled);

    connect(&m_updater, &PXUpdater::canCheckForUpdatesChanged, this, &PXUpdateCommands::refresh);
    connect(&m_updater, &PXUpdater::automaticallyChecksChanged, this, &PXUpdateCommands::refresh);
    connect(&m_updater, &PXUpdater::startupErrorChanged, this, &PXUpdateCommands::refresh);
    refresh();
}

void PXUpdateCommands::addTo(QMenu *menu, QAction *after)
{
    const QList<QAction *> actions = menu->actions();
    const qsizetype at = after ? actions.indexOf(after) : -1;
    QAction *before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    menu->insertAction(before, m_check);
    menu->insertAction(before, m_automatic);
}

void PXUpdateCommands::refresh()
{
    // After a failed start the check stays available: it is how the user learns of the failure.
    m_check->setEnabled(m_updater.canCheckForUpdates() || m_updater.startupError().has_value());
    m_automatic->setChecked(m_updater.automaticallyChecks());
    // There is nothing to switch while the updater does not run.
    m_automatic->setEnabled(m_updater.isRunning());
}

void PXUpdateCommands::automaticToggled(bool checked)
{
    m_updater.setAutomaticallyChecks(checked);
    // The menu shows the updater's value, whether or not the choice took.
    m_automatic->setChecked(m_updater.automaticallyChecks());
}
