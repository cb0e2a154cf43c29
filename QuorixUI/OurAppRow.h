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
class QBoxLayout;
class QLayout;
class QVariantAnimation;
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
    // A loaded icon (and its glow) fades in, easing out, unless motion is reduced.
    static constexpr int iconFadeMs = 250;
    // The desktop's text scale from which the header stacks tile, title block and badge.
    // Linux has no text-size setting of its own: desktops enlarge text through the font size
    // and the font DPI (GNOME's Large Text is 1.25 times the DPI). The scale here is the
    // application font's size in pixels against 10 points at 96 DPI, the usual desktop font. At
    // 1.5 a 60-pixel tile, a two-line title and the badge no longer share one row of a
    // 300-pixel card comfortably; the step also sits where the platform's accessibility text
    // sizes begin (about 1.6 times the standard body text, after the largest ordinary size at
    // 1.35), so GNOME's Large Text alone (about 1.4 with its 11-point font) keeps the row.
    static constexpr qreal stackedHeaderTextScale = 1.5;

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
    // The one-line message under the buttons (none hides it), for a press that opened nothing.
    void setNotice(const std::optional<QString> &notice);
    std::optional<QString> noticeText() const;

    // The desktop's text scale (see stackedHeaderTextScale).
    static qreal textScale();
    // The header stacks tile, title block and badge.
    bool isHeaderStacked() const;
    // The icon fade under way, and its animation.
    bool isIconFading() const;
    const QVariantAnimation *iconFade() const { return m_fade; }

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
    QWidget *titleBlock() const { return m_titleBlock; }

Q_SIGNALS:
    void iconChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showIcon(const std::optional<AppIcon> &icon, bool fadeIn = false);
    void setIconReveal(qreal amount);
    void updateHeader();

    PromotedApp m_app;
    bool m_isThisApp;
    QList<OurAppAction> m_actions;
    Perform m_perform;
    AppIconCache *m_cache;
    std::optional<AppIcon> m_loadedIcon;
    QMetaObject::Connection m_loadConnection;

    OurAppCardBackground *m_background = nullptr;
    OurAppIcon *m_icon = nullptr;
    QBoxLayout *m_header = nullptr;
    QWidget *m_titleBlock = nullptr;
    QVariantAnimation *m_fade = nullptr;
    ClampedText *m_notice = nullptr;
    ClampedText *m_name = nullptr;
    ClampedText *m_platforms = nullptr;
    ClampedText *m_description = nullptr;
    PXPill *m_badge = nullptr;
    QLayout *m_buttonsLayout = nullptr;
    QList<PXButton *> m_buttons;
};
