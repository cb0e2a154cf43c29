#pragma once

#include <QObject>

class PXUpdater;
class QAction;
class QMenu;

// The update entries of the application menu: "Check for Updates…" and the automatic-check
// toggle, following the updater's state. Main thread.
class PXUpdateCommands : public QObject
{
    Q_OBJECT
public:
    explicit PXUpdateCommands(PXUpdater &updater, QObject *parent = nullptr);

    // Inserts both entries right after `after` (the About item), or appends them.
    void addTo(QMenu *menu, QAction *after = nullptr);
    void refresh();

    QAction *checkAction() const { return m_check; }
    QAction *automaticAction() const { return m_automatic; }

private:
    void automaticToggled(bool checked);

    PXUpdater &m_updater;
    QAction *m_check = nullptr;
    QAction *m_automatic = nullptr;
};
