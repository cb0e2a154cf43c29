#pragma once

#include "QuorixUI/AppIcon.h"

#include "QuorixCore/OurAppAction.h"
#include "QuorixCore/PromotedApp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppIconCache;
class ClampedText;
class OurAppCardBackground;
class OurAppIcon;
class PXButton;
class PXPill;

// One card of the Our Apps screen: the icon, name and platforms of one of the maker's apps, a
// "This app" badge on the running application's card, the short description and one button per
// action, the first one prominent. A press hands the button's action to `perform`; whatever
// follows is the business of whoever built the card. The card loads its own icon through the
// icon cache. Everything from the service is shown verbatim, never as markup.
class OurAppRow : public QWidget
{
    Q_OBJECT
public:
    using Perform = std::function<void(const OurAppAction &)>;
    enum class ButtonArrangement { oneRow, twoRows, column };

    static constexpr int padding = 18;
    static constexpr int partSpacing = 14;
    static constexpr int buttonSpacing = 10;

    // `cache` null: the process-wide icon cache.
    OurAppRow(const PromotedApp &app, bool isThisApp, const QList<OurAppAction> &actions, Perform perform,
              QWidget *parent = nullptr, AppIconCache *cache = nullptr);

    const PromotedApp &app() const { return m_app; }
    bool isThisApp() const { return m_isThisApp; }
    const QList<OurAppAction> &actions() const { return m_actions; }
    const QList<PXButton *> &buttons() const { return m_buttons; }
    ButtonArrangement buttonArrangement() const;

    // The icon set by the card's load, else the one the cache already holds for the link.
    std::optional<AppIcon> currentIcon() const;
    // Loads the icon when the card has none and the app has a link; the cache shares the load.
    void loadIcon();
    // A placeholder card: texts and the tile as neutral blocks, no letter, no button titles.
    void setRedacted(bool redacted);

    // Platforms in the order iPhone, iPad, Mac, Apple TV, Apple Vision Pro, then the others as
    // listed.
    static QStringList orderedPlatforms(const QStringList &platforms);
    // Display names joined so that the line wraps only after a dot: "iPhone\u00a0\u00b7 Mac".
    static QString platformLine(const QStringList &platforms);
    // Display names joined by ", ", for assistive technologies.
    static QString spokenPlatforms(const QStringList &platforms);
    static QString accessibilityHint(const OurAppAction &action);

    // The parts, for tests.
    QString nameText() const;
    std::optional<QString> platformText() const;
    std::optional<QString> descriptionText() const;
    bool showsBadge() const { return m_badge != nullptr; }
    OurAppIcon *iconTile() const { return m_icon; }
    OurAppCardBackground *cardBackground() const { return m_background; }

Q_SIGNALS:
    void iconChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showIcon(const std::optional<AppIcon> &icon);

    PromotedApp m_app;
    bool m_isThisApp;
    QList<OurAppAction> m_actions;
    Perform m_perform;
    AppIconCache *m_cache;
    std::optional<AppIcon> m_loadedIcon;
    QMetaObject::Connection m_loadConnection;

    OurAppCardBackground *m_background = nullptr;
    OurAppIcon *m_icon = nullptr;
    ClampedText *m_name = nullptr;
    ClampedText *m_platforms = nullptr;
    ClampedText *m_description = nullptr;
    PXPill *m_badge = nullptr;
    QWidget *m_buttonArea = nullptr;
    QList<PXButton *> m_buttons;
};
