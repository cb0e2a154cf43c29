#pragma once

#include "Pexora/app/PXPermission.h"
#include "Pexora/app/PXPermissionRow.h"

#include <QList>
#include <QWidget>

class PXButton;
class PXPermissionReveal;
class QScrollArea;

// The first screen of the main window: what the application needs, every permission item with
// its live status, and Continue once every item is authorized. Continue records the grant and
// tells the owner to move on. When the application becomes active again (back from the system
// settings, say), the items that are still missing are asked once more. Main thread only.
class PXPermissionView : public QWidget
{
    Q_OBJECT
public:
    using Items = PXPermission::Items;

    static constexpr int columnWidth = 560;
    static constexpr double continueResponse = 0.3;

    static QString hasGrantedPermissionsKey() { return QStringLiteral("hasGrantedPermissions"); }
    // The stored grant; false while it was never given.
    static bool hasGrantedPermissions();

    // The registry's required items followed by its optional ones.
    explicit PXPermissionView(QWidget *parent = nullptr);
    PXPermissionView(Items items, PXPermissionRow::SettingsOpener opener, QWidget *parent = nullptr);
    ~PXPermissionView() override;

    const Items &permissionItems() const { return m_items; }
    // Whether every item is authorized, and so whether Continue is offered.
    bool allAuthorized() const { return m_allAuthorized; }
    PXButton *continueButton() const { return m_continue; }
    bool showsContinue() const;
    const QList<PXPermissionRow *> &rows() const { return m_rows; }

    void evaluate();
    // (Re)subscribes to every item's status; runs each time the screen is shown.
    void observeStatuses();
    // The application became active (or not): asks again for every item not yet authorized.
    void applicationActivated();
    void continueTapped();
    // What the screen does on each change of the application's state.
    void applicationStateChanged(Qt::ApplicationState state);
    // How many evaluations ran: one per status delivered, plus one as the screen appears.
    int evaluations() const { return m_evaluations; }

Q_SIGNALS:
    // Continue: the owner moves on. The grant is stored right after.
    void doneWithPermissions();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setAllAuthorized(bool value);

    Items m_items;
    bool m_allAuthorized = false;
    int m_evaluations = 0;
    QList<QMetaObject::Connection> m_subscriptions;
    QList<PXPermissionRow *> m_rows;
    PXButton *m_continue = nullptr;
    PXPermissionReveal *m_continueBlock = nullptr;
    QScrollArea *m_scroll = nullptr;
    // Activation counts only after the application was seen inactive while the screen is shown,
    // so the first activation of a new window asks nothing.
    bool m_wasActiveWhileShown = false;
    bool m_wentInactive = false;
};
