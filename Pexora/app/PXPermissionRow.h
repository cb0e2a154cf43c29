#pragma once

#include "Pexora/app/PXPermission.h"
#include "Pexora/ui/PXSpring.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PXButton;
class PXCardBackground;
class PXIconBadge;
class PXLabel;
class PXPermissionItem;
class PXPermissionReveal;

// One permission on the permission screen: a card with the item's symbol, title, explanation and
// a status pill, and while the permission can still be had, one action: "Allow Access" asks for
// it, "Open Settings" brings up the system settings. It follows the item's status live and
// animates each change. Main thread only.
class PXPermissionRow : public QWidget
{
    Q_OBJECT
public:
    using Kind = PXPermission::PXPermissionKind;
    using Status = PXPermission::PXPermissionStatus;
    using Item = std::shared_ptr<PXPermissionItem>;
    using SettingsOpener = std::function<void(Kind)>;

    static constexpr qreal cornerRadius = 22;
    static constexpr int padding = 16;
    static constexpr int spacing = 16;
    static constexpr int headSpacing = 14;
    static constexpr qreal badgeSize = 46;
    static constexpr int textSpacing = 5;
    static constexpr double statusResponse = 0.25;
    static constexpr double buttonResponse = 0.2;

    struct Action {
        QString title;
        QString symbol;
        QList<QColor> colors; // the button's fill, first to last
        friend bool operator==(const Action &, const Action &) = default;
    };

    // What the row shows for a kind of item in a status.
    struct Presentation {
        QString title;
        QString symbol;
        QString explanation;
        QString pillText;
        QString pillSymbol;
        QColor statusTint; // badge and pill
        std::optional<QColor> cardTint;
        std::optional<Action> action;
        friend bool operator==(const Presentation &, const Presentation &) = default;
    };

    // `opener` brings up the settings for a kind; the default asks the desktop.
    explicit PXPermissionRow(Item item, SettingsOpener opener = {}, QWidget *parent = nullptr);
    ~PXPermissionRow() override;

    static Presentation presentation(Kind kind, Status status);
    // "Request <title> permission".
    static QString accessibleActionName(Kind kind);

    const Item &permissionItem() const { return m_item; }
    Status currentStatus() const { return m_status; }
    // A request started here has not been answered yet.
    bool isRequesting() const { return m_requesting; }
    // Whether the action button is (or is becoming) present.
    bool showsAction() const;
    PXButton *actionButton() const { return m_button; }
    // The line under the explanation that shows the item's note.
    PXLabel *noteLabel() const { return m_note; }

    // The action button: asks for the permission, or opens the settings once it was refused.
    void primaryAction();
    // A tap on the card: the button's action, where the card has one; otherwise nothing.
    void cardTapped();
    void openPrivacySettings();
    // Each status value the item delivers.
    void statusReceived(Status status);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startRequest();
    void requestCompleted();
    void applyStatus(bool animated);
    void applyRequesting();
    void tick(double now);
    void paintTransition(qreal progress);

    Item m_item;
    SettingsOpener m_opener;
    Status m_status;
    bool m_requesting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Presentation m_from;
    Presentation m_to;
    PXSpring m_transition;
    bool m_animating = false;
    QMetaObject::Connection m_tick;

    PXCardBackground *m_card = nullptr;
    PXIconBadge *m_badge = nullptr;
    PXLabel *m_title = nullptr;
    PXLabel *m_explanation = nullptr;
    PXLabel *m_note = nullptr; // the item's note, hidden while it has none
    QWidget *m_pill = nullptr;
    PXButton *m_button = nullptr;
    PXPermissionReveal *m_reveal = nullptr;
};
