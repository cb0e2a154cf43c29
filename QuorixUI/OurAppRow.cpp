/*
 * Builds the card of one promoted app and keeps it current. The card holds a header of icon tile,
 * name, platform line and optional badge, an optional description, the action buttons in a layout
 * that wraps them to fit, and a hidden notice line. The icon comes from the given or shared cache.
 * A cached icon shows at once; otherwise the card listens for the cache's loadEnded signal and
 * fades the icon and its glow in when it arrives. The header turns vertical once the application
 * font's scale passes a threshold, and this is rechecked on font changes.
 */
#include "QuorixUI/OurAppRow.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/ClampedText.h"
#include "QuorixUI/OurAppCardBackground.h"
#include "QuorixUI/OurAppIcon.h"
#include "QuorixUI/QuorixAccessibility.h"

#include "QuorixCore/AppPlatform.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXEasing.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <numeric>

namespace {

// Lays the buttons out in the first arrangement that fits the width: one row; the first button
// alone above a row of the others; one column. Buttons share a row's width equally.
class ActionButtonsLayout : public QLayout
{
public:
    explicit ActionButtonsLayout(QWidget *parent) : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(OurAppRow::buttonSpacing);
    }
    ~ActionButtonsLayout() override
    {
        // The layout owns its items and deletes them; the button widgets they wrap belong to the
        // card.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value returns null for an index out of range, which is how QLayout callers find the
    // end of the items.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The height comes from a dry run of the same placement, so the arrangement used for measuring
    // is the one later applied.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // The preferred width puts every button in one row at its natural width.
        const int width = rowWidth(0, count());
        return {width, heightForWidth(width)};
    }
    QSize minimumSize() const override
    {
        // The narrowest width is that of the widest button, at which each button still fits on a
        // line of its own.
        int width = 0;
        for (const QLayoutItem *item : m_items)
            width = std::max(width, item->sizeHint().width());
        return {width, heightForWidth(width)};
    }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

    OurAppRow::ButtonArrangement arrangement(int width) const
    {
        // Take buttons 120, 100 and 90 wide with spacing s. One row needs 310 + 2s. Two rows need
        // 120 for the first and 190 + s for the rest. Anything narrower gives a column.
        if (rowWidth(0, count()) <= width)
            return OurAppRow::ButtonArrangement::oneRow;
        if (count() > 1 && rowWidth(0, 1) <= width && rowWidth(1, count()) <= width)
            return OurAppRow::ButtonArrangement::twoRows;
        return OurAppRow::ButtonArrangement::column;
    }

private:
    int rowWidth(int from, int to) const
    {
        int width = 0;
        for (int i = from; i < to; ++i)
            width += m_items[i]->sizeHint().width();
        // Spacing goes only between buttons, and an empty range is 0 wide.
        return width + std::max(0, to - from - 1) * spacing();
    }
    int rowHeight(int from, int to) const
    {
        int height = 0;
        for (int i = from; i < to; ++i)
            height = std::max(height, m_items[i]->sizeHint().height());
        return height;
    }
    // Places rows top to bottom (when `apply`) and returns the height they take.
    int place(const QRect &rect, bool apply) const
    {
        if (m_items.isEmpty())
            return 0;
        QList<QPair<int, int>> rows;
        switch (arrangement(rect.width())) {
        case OurAppRow::ButtonArrangement::oneRow:
            rows = {{0, count()}};
            break;
        case OurAppRow::ButtonArrangement::twoRows:
            rows = {{0, 1}, {1, count()}};
            break;
        case OurAppRow::ButtonArrangement::column:
            for (int i = 0; i < count(); ++i)
                rows.append({i, i + 1});
            break;
        }
        int y = rect.top();
        for (const auto &[from, to] : rows) {
            const int height = rowHeight(from, to);
            if (apply) {
                const int n = to - from;
                // Every button but the last gets an equal share, and the last takes what is left
                // up to the right edge, absorbing integer rounding. For a width of 301, two
                // buttons and spacing 8, the buttons get 146 and 147.
                const int share = (rect.width() - (n - 1) * spacing()) / n;
                int x = rect.left();
                for (int i = from; i < to; ++i) {
                    const int w = i == to - 1 ? rect.right() + 1 - x : share;
                    m_items[i]->setGeometry(QRect(x, y, w, height));
                    x += w + spacing();
                }
            }
            y += height + spacing();
        }
        // The spacing added after the last row is taken back, so the height counts only the gaps
        // between rows.
        return y - spacing() - rect.top();
    }

    QList<QLayoutItem *> m_items;
};

int platformPosition(const QString &platform)
{
    const std::optional<AppPlatform> known = appPlatformFromRawValue(platform);
    // Strings that name no known platform get a position past every known one, so they sort last.
    return known ? int(AppPlatforms::allCases().indexOf(*known)) : int(AppPlatforms::allCases().size());
}

} // namespace

OurAppRow::OurAppRow(const PromotedApp &app, bool isThisApp, const QList<OurAppAction> &actions, Perform perform,
                     QWidget *parent, AppIconCache *cache)
    : QWidget(parent)
    , m_app(app)
    , m_isThisApp(isThisApp)
    , m_actions(actions)
    , m_perform(std::move(perform))
    , m_cache(cache ? cache : &AppIconCache::shared())
{
    // The background is a child lowered beneath the rest and sized by hand in resizeEvent rather
    // than by the layout, so it covers the padding too.
    m_background = new OurAppCardBackground(this);
    m_background->lower();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(partSpacing);

    // Header: tile, title block, and the badge at the far right; stacked at large text scales.
    m_header = new QBoxLayout(QBoxLayout::LeftToRight);
    m_header->setSpacing(14);
    m_icon = new OurAppIcon(app.name, this);
    m_header->addWidget(m_icon, 0, Qt::AlignTop);

    m_titleBlock = new QWidget(this);
    auto *titles = new QVBoxLayout(m_titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    titles->addStretch(1);
    m_name = new ClampedText(app.name, PXTextStyles::font(PXTextStyle::title3, QFont::DemiBold), PXTheme::white, 2, m_titleBlock);
    titles->addWidget(m_name);
    QString titleSpoken = app.name;
    if (!app.platforms.isEmpty()) {
        m_platforms = new ClampedText(platformLine(app.platforms), PXTextStyles::font(PXTextStyle::subheadline),
                                      PXTheme::textSecondary, 0, m_titleBlock);
        m_platforms->setAccessibleName(spokenPlatforms(app.platforms));
        titles->addWidget(m_platforms);
        // The spoken title joins the name and the platform names with commas, while the shown line
        // uses middle dots and no-break spaces.
        titleSpoken += QStringLiteral(", ") + spokenPlatforms(app.platforms);
    }
    titles->addStretch(1);
    m_header->addWidget(m_titleBlock, 1);

    if (isThisApp) {
        m_badge = new PXPill(QCoreApplication::translate("OurAppRow", "This app"), QString(), PXTheme::accent, this);
        m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_header->addWidget(m_badge, 0, Qt::AlignTop);
    }
    column->addLayout(m_header);

    // Assistive technologies read the title block as one element and skip the decorative tile
    // and background; the name says what the tile shows.
    QuorixAccessibility::makeGroup(this, app.name);
    QuorixAccessibility::hide(m_icon);
    QuorixAccessibility::hide(m_background);
    QuorixAccessibility::makeElement(m_titleBlock, titleSpoken);

    if (!app.shortDescription.isEmpty()) {
        m_description = new ClampedText(app.shortDescription, PXTextStyles::font(PXTextStyle::body),
                                        PXTheme::textSecondary, 0, this);
        m_description->setLineSpacing(2);
        column->addWidget(m_description);
    }

    if (!actions.isEmpty()) {
        // Pushes the buttons to the bottom of a card taller than its content.
        column->addStretch(1);
        // The buttons belong to the card itself, so that the prominent button's glow can reach
        // into the card's padding instead of being cut at the edge of the row.
        auto *buttons = new ActionButtonsLayout(nullptr);
        // The layout is made without a parent widget because the card already has its column as
        // top-level layout. Once added to the column below, it is owned by the column.
        m_buttonsLayout = buttons;
        for (const OurAppAction &action : actions) {
            // The action equal to the first one gets the primary gradient style, and the rest get
            // the secondary accent style.
            const bool prominent = action == actions.first();
            PXButton::Style style = prominent ? PXButton::Style(PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}})
                                              : PXButton::Style(PXSecondaryButtonStyle{PXTheme::accent});
            auto *button = new PXButton(action.title(), QString(), style, this);
            button->setControlSize(PXControlSize::large);
            button->setAccessibleName(action.title());
            button->setAccessibleDescription(accessibilityHint(action));
            // The action is captured by value for the click, and m_perform is checked because it
            // may be empty.
            connect(button, &QAbstractButton::clicked, this, [this, action] {
                if (m_perform)
                    m_perform(action);
            });
            buttons->addWidget(button);
            m_buttons.append(button);
        }
        column->addLayout(buttons);
    }

    // The notice line exists from the start, hidden, so setNotice only has to fill it and show it.
    m_notice = new ClampedText(QString(), PXTextStyles::font(PXTextStyle::footnote), PXTheme::orange, 1, this);
    m_notice->hide();
    column->addWidget(m_notice);

    // One animation drives both the tile's image opacity and the background's glow amount from 0
    // to 1.
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(iconFadeMs);
    QEasingCurve easeOut;
    easeOut.setCustomType(&PXEasing::easeOut);
    m_fade->setEasingCurve(easeOut);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setIconReveal(value.toReal()); });

    // The order matters. The header must be complete before updateHeader sets its direction. The
    // cached icon is shown before loadIcon, which returns at once when an icon is already at hand.
    updateHeader();
    showIcon(currentIcon());
    loadIcon();
}

qreal OurAppRow::textScale()
{
    // The reference is a 10-point font at 96 dpi, about 13.33 pixels: a 12-point font at 96 dpi
    // gives 16 pixels, a scale of 1.2.
    constexpr qreal referencePixels = 10.0 * 96 / 72;
    const QFont font = QApplication::font();
    qreal pixels = font.pixelSize();
    // A font set in points reports a pixel size of -1, so its size is converted through the
    // primary screen's logical dpi, or through 96 when there is no screen.
    if (pixels <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
        pixels = font.pointSizeF() * dpi / 72;
    }
    // A font with no usable size counts as scale 1.
    return pixels > 0 ? pixels / referencePixels : 1;
}

void OurAppRow::updateHeader()
{
    const bool stacked = textScale() >= stackedHeaderTextScale;
    m_header->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_header->setSpacing(stacked ? 10 : 14);
    m_header->setAlignment(m_icon, stacked ? Qt::AlignLeft : Qt::AlignTop);
    m_header->setStretchFactor(m_titleBlock, stacked ? 0 : 1);
    // Beside the tile the title block is at least as high as the tile, its lines centred.
    m_titleBlock->setMinimumHeight(stacked ? 0 : 60);
    if (m_badge)
        m_header->setAlignment(m_badge, stacked ? Qt::AlignLeft : Qt::AlignTop);
    // The card's own layout keeps what it measured of the header until it is told.
    layout()->invalidate();
    updateGeometry();
}

bool OurAppRow::isHeaderStacked() const
{
    return m_header->direction() == QBoxLayout::TopToBottom;
}

void OurAppRow::changeEvent(QEvent *event)
{
    // A font set on this widget and an application-wide font change both recheck the scale, which
    // is always read from the application font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateHeader();
    QWidget::changeEvent(event);
}

void OurAppRow::setNotice(const std::optional<QString> &notice)
{
    // An absent notice clears the text and hides the line. A present one, even an empty string,
    // shows it and raises an accessibility alert.
    m_notice->setText(notice.value_or(QString()));
    m_notice->setAccessibleName(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    if (notice) {
        QAccessibleEvent shown(m_notice, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
}

std::optional<QString> OurAppRow::noticeText() const
{
    // isVisibleTo answers for this card alone, so the notice counts as shown even while the card
    // itself is hidden.
    return m_notice->isVisibleTo(this) ? std::optional<QString>(m_notice->text()) : std::nullopt;
}

bool OurAppRow::isIconFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

OurAppRow::ButtonArrangement OurAppRow::buttonArrangement() const
{
    // A card without actions has no buttons layout and reports a single row.
    if (!m_buttonsLayout)
        return ButtonArrangement::oneRow;
    // This answers for the width the layout was last given, so it means something only after the
    // layout has run.
    return static_cast<ActionButtonsLayout *>(m_buttonsLayout)->arrangement(m_buttonsLayout->geometry().width());
}

std::optional<AppIcon> OurAppRow::currentIcon() const
{
    // An icon this card loaded wins; otherwise the result is whatever m_cache->cached returns for
    // the URL.
    if (m_loadedIcon)
        return m_loadedIcon;
    if (m_app.iconURL)
        return m_cache->cached(m_app.iconURL->url());
    return std::nullopt;
}

void OurAppRow::loadIcon()
{
    // Nothing is done when an icon is already at hand, when there is no URL, or while a load is
    // already being waited for.
    if (currentIcon() || !m_app.iconURL || m_loadConnection)
        return;
    const QUrl url = m_app.iconURL->url();
    const QString key = url.toString(QUrl::FullyEncoded);
    // The signal is connected before the cache is asked, so a loadEnded emitted during icon() is
    // still seen. Ended keys are matched against the URL's fully encoded string.
    m_loadConnection = connect(m_cache, &AppIconCache::loadEnded, this, [this, key, url](const QString &ended) {
        if (ended != key)
            return;
        disconnect(m_loadConnection);
        m_loadConnection = {};
        m_loadedIcon = m_cache->cached(url);
        // An icon that arrives later fades in. The fetched value may also be none, in which case
        // the monogram stays.
        showIcon(m_loadedIcon, true);
    });
    // An icon the cache returns at once is shown without a fade, and the subscription is dropped.
    if (std::optional<AppIcon> icon = m_cache->icon(url)) {
        disconnect(m_loadConnection);
        m_loadConnection = {};
        m_loadedIcon = icon;
        showIcon(icon);
    }
}

void OurAppRow::showIcon(const std::optional<AppIcon> &icon, bool fadeIn)
{
    // Any running fade stops first, so a new icon never starts from a half-finished reveal.
    m_fade->stop();
    m_icon->setImage(icon ? std::optional<QImage>(icon->image) : std::nullopt);
    m_background->setGlow(icon ? icon->glow : std::nullopt);
    // An icon at hand when the card is made shows at once; one that arrives later fades in.
    if (icon && fadeIn && !PXMotion::instance().reduceMotion()) {
        setIconReveal(0);
        m_fade->start();
    } else {
        // With no icon or with reduced motion the reveal jumps straight to full.
        setIconReveal(1);
    }
    Q_EMIT iconChanged();
}

void OurAppRow::setIconReveal(qreal amount)
{
    m_icon->setImageOpacity(amount);
    m_background->setGlowAmount(amount);
}

void OurAppRow::setRedacted(bool redacted)
{
    m_icon->setRedacted(redacted);
    // The optional texts are null when their part was never built.
    for (ClampedText *text : {m_name, m_platforms, m_description}) {
        if (text)
            text->setRedacted(redacted);
    }
    // Titles are restored from m_actions, which lines up index for index with m_buttons because
    // one button was made per action, in order.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(redacted ? QString() : m_actions[i].title());
}

void OurAppRow::resizeEvent(QResizeEvent *event)
{
    // The background is outside the layout, so it is sized to the whole card here.
    m_background->setGeometry(rect());
    QWidget::resizeEvent(event);
}

QStringList OurAppRow::orderedPlatforms(const QStringList &platforms)
{
    // Indices are sorted rather than strings, and the sort is stable, so entries with equal
    // positions (such as two unknown platforms) keep their input order.
    QList<qsizetype> order(platforms.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&platforms](qsizetype a, qsizetype b) {
        return platformPosition(platforms[a]) < platformPosition(platforms[b]);
    });
    QStringList result;
    for (qsizetype i : order)
        result.append(platforms[i]);
    return result;
}

QString OurAppRow::platformLine(const QStringList &platforms)
{
    QStringList names = AppPlatforms::displayNames(orderedPlatforms(platforms));
    for (QString &name : names)
        name.replace(QLatin1Char(' '), QChar(0x00A0));
    return names.join(QStringLiteral("\u00A0\u00B7 "));
}

QString OurAppRow::spokenPlatforms(const QStringList &platforms)
{
    return AppPlatforms::displayNames(orderedPlatforms(platforms)).join(QStringLiteral(", "));
}

QString OurAppRow::accessibilityHint(const OurAppAction &action)
{
    // Store-sheet and open-or-show-code actions share one hint. Other kinds fall through to the
    // QR-code check, then to the destination, then to the title.
    if (std::holds_alternative<OurAppAction::StoreSheet>(action.kind)
        || std::holds_alternative<OurAppAction::OpenOrShowCode>(action.kind))
        return QStringLiteral("Shows the app in the App Store");
    if (std::holds_alternative<OurAppAction::QrCode>(action.kind))
        return QStringLiteral("Shows a code to scan with your iPhone or iPad");
    if (action.destination == OurAppDestination::website)
        return QStringLiteral("Opens the website");
    return QStringLiteral("Opens ") + action.title();
}

QString OurAppRow::nameText() const
{
    return m_name->text();
}

std::optional<QString> OurAppRow::platformText() const
{
    return m_platforms ? std::optional<QString>(m_platforms->text()) : std::nullopt;
}

std::optional<QString> OurAppRow::descriptionText() const
{
    return m_description ? std::optional<QString>(m_description->text()) : std::nullopt;
}
