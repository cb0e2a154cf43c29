/*
 * Lays out the permission screen: a header, one PXPermissionRow per item and a footnote in a
 * centred, scrolling column, with a Continue button below the scroll area inside a
 * PXPermissionReveal. Each time the screen is shown it subscribes to every item's status and, on a
 * queued call, checks whether every item is authorized; the answer shows or hides Continue. When
 * the app goes inactive and comes back while the screen is shown, it asks again for each
 * permission not yet granted. Continue emits doneWithPermissions and then stores the flag that
 * hasGrantedPermissions reads.
 */
#include "Pexora/app/PXPermissionView.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/app/PXPermissionReveal.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXWordmark.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

namespace {

constexpr int radarSide = 210;
constexpr qreal emblemSize = 76;
constexpr qreal wordmarkSize = 30;

// A symbol drawn in a text colour at the size of a text style, sitting on the text's line.
class InlineSymbol final : public QWidget
{
public:
    InlineSymbol(const QString &symbol, const QColor &color, qreal pointSize, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_color(color)
        , m_pointSize(pointSize)
    {
        // A square as large as the symbol's glyph, rounded up to whole pixels. It passes clicks to
        // whatever lies behind it.
        const int side = int(std::ceil(PXSymbol::glyphExtent(pointSize)));
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PXSymbol::draw(painter, rect(), m_symbol, m_color, m_pointSize);
    }

private:
    QString m_symbol;
    QColor m_color;
    qreal m_pointSize;
};

QWidget *makeHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto *radarStack = new QWidget(header);
    radarStack->setFixedSize(radarSide, radarSide);
    // The radar and the emblem share cell 0,0, so the emblem sits centred over the radar.
    auto *stack = new QGridLayout(radarStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new PXRadarView(PXRadarView::Mode::idle, PXTheme::accent, 0, 0, 0, radarStack), 0, 0);
    stack->addWidget(new PXRadarEmblem(QStringLiteral("camera.viewfinder"), PXTheme::accent, emblemSize, radarStack),
                     0, 0, Qt::AlignCenter);
    layout->addWidget(radarStack, 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(10);
    titles->addWidget(new PXWordmark(wordmarkSize, header), 0, Qt::AlignHCenter);
    auto *tagline = new PXLabel(QObject::tr("Find hidden cameras on the networks you join."), PXTextStyle::title3,
                                PXTheme::textSecondary, header);
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setWordWrap(true);
    titles->addWidget(tagline);
    layout->addLayout(titles);
    return header;
}

QWidget *makeFootnote(QWidget *parent)
{
    auto *footnote = new QWidget(parent);
    auto *layout = new QHBoxLayout(footnote);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(8);
    // The footnote style's pixel size, so the symbol is as tall as the text beside it. Aligned to
    // the top, it stays on the first line when the text wraps.
    const qreal pointSize = PXTextStyles::spec(PXTextStyle::footnote).pixelSize;
    layout->addWidget(new InlineSymbol(QStringLiteral("hand.raised.fill"), PXTheme::textTertiary, pointSize, footnote),
                      0, Qt::AlignTop);
    auto *text = new PXLabel(QStringLiteral("Pexora scans the network this computer is connected to, right from this "
                                            "computer. You can change permissions any time in system settings."),
                             PXTextStyle::footnote, PXTheme::textTertiary, footnote);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return footnote;
}

} // namespace

bool PXPermissionView::hasGrantedPermissions()
{
    // False until Continue has been tapped at least once.
    return QSettings().value(hasGrantedPermissionsKey(), false).toBool();
}

PXPermissionView::PXPermissionView(QWidget *parent)
    : PXPermissionView(PXPermission::shared().allPermissions(), {}, parent)
{
}

PXPermissionView::PXPermissionView(Items items, PXPermissionRow::SettingsOpener opener, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(PXTheme::accent, this);
    outer->addWidget(background);

    auto *root = new QVBoxLayout(background);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_scroll = new QScrollArea(background);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The column grows up to its width and stays centred; the stretches take the rest.
    auto *column = new QWidget(page);
    // The extra 40 covers the 20-pixel side margins set below, so the content itself grows up to
    // columnWidth.
    column->setMaximumWidth(columnWidth + 40);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageLayout->addStretch(1);
    // With 1000 against 1, the column takes nearly all of the width until it reaches its maximum;
    // beyond that, the two stretches split what is left and keep it centred.
    pageLayout->addWidget(column, 1000);
    pageLayout->addStretch(1);

    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 12, 20, 24);
    columnLayout->setSpacing(28);
    columnLayout->addWidget(makeHeader(column));

    auto *list = new QVBoxLayout;
    list->setSpacing(12);
    list->addWidget(new PXSectionHeader(QStringLiteral("Before You Scan"), std::nullopt, nullptr, column));
    for (const PXPermission::Item &item : m_items) {
        auto *row = new PXPermissionRow(item, opener, column);
        m_rows.append(row);
        list->addWidget(row);
    }
    list->addWidget(makeFootnote(column));
    columnLayout->addLayout(list);
    columnLayout->addStretch(1);
    m_scroll->setWidget(page);
    // The scroll area paints its page by default; the background must show through.
    page->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    m_continue = new PXButton(tr("Continue"), QStringLiteral("arrow.right"), PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}});
    m_continue->setSymbol(QStringLiteral("arrow.right"), PXButton::SymbolPlacement::trailing);
    connect(m_continue, &PXButton::clicked, this, &PXPermissionView::continueTapped);
    // Placed outside the scroll area, so Continue stays at the bottom whatever the scroll
    // position.
    m_continueBlock = new PXPermissionReveal(m_continue, PXPermissionReveal::Edge::bottom, continueResponse, background);
    m_continueBlock->setContentMargins(QMargins(20, 0, 20, 24));
    // Centred at the width of the column's content, so it lines up with the rows above.
    m_continueBlock->setMaximumContentWidth(columnWidth);
    root->addWidget(m_continueBlock);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &PXPermissionView::applicationStateChanged);
}

PXPermissionView::~PXPermissionView() = default;

bool PXPermissionView::showsContinue() const
{
    return m_continueBlock->isRevealed();
}

void PXPermissionView::evaluate()
{
    // Counts each check. An empty list counts as all authorized, and the loop stops at the first
    // item that is not.
    ++m_evaluations;
    bool all = true;
    for (const PXPermission::Item &item : m_items) {
        if (item->status() != PXPermission::PXPermissionStatus::authorized) {
            all = false;
            break;
        }
    }
    setAllAuthorized(all);
}

void PXPermissionView::setAllAuthorized(bool value)
{
    // Repeated checks with the same answer leave the reveal alone rather than restarting its
    // motion.
    if (value == m_allAuthorized)
        return;
    m_allAuthorized = value;
    m_continueBlock->setRevealed(value);
}

void PXPermissionView::observeStatuses()
{
    // Earlier connections are dropped first, so showing the screen again does not subscribe twice.
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    for (const PXPermission::Item &item : m_items) {
        // Evaluated on a later turn, so every status set in the same turn is read.
        m_subscriptions.append(item->subscribe(this, [this](PXPermission::PXPermissionStatus) {
            QMetaObject::invokeMethod(this, &PXPermissionView::evaluate, Qt::QueuedConnection);
        }));
    }
    // Also with no items at all: the screen shows its answer as soon as it appears.
    QMetaObject::invokeMethod(this, &PXPermissionView::evaluate, Qt::QueuedConnection);
}

void PXPermissionView::applicationActivated()
{
    // Only items not yet authorized are asked again. The callback holds a weak pointer, so it
    // neither keeps an item alive nor touches one that is gone; when the item still exists, it
    // calls refresh on it.
    for (const PXPermission::Item &item : m_items) {
        if (item->status() == PXPermission::PXPermissionStatus::authorized)
            continue;
        std::weak_ptr<PXPermissionItem> weak = item;
        item->request([weak] {
            if (const auto strong = weak.lock())
                strong->refresh();
        });
    }
}

void PXPermissionView::applicationStateChanged(Qt::ApplicationState state)
{
    // The app's state counts only while the screen is shown. For example: shown while active, then
    // inactive, then active again asks once and clears the flag. Shown while inactive, the first
    // activation only records that the app is active.
    if (!isVisible())
        return;
    if (state != Qt::ApplicationActive) {
        if (m_wasActiveWhileShown)
            m_wentInactive = true;
        return;
    }
    m_wasActiveWhileShown = true;
    if (!m_wentInactive)
        return;
    m_wentInactive = false;
    qCDebug(lcApp) << "application active again: asking for missing permissions";
    applicationActivated();
}

void PXPermissionView::continueTapped()
{
    // The owner hears first; the grant is stored after, as the screen may already be leaving.
    Q_EMIT doneWithPermissions();
    QSettings().setValue(hasGrantedPermissionsKey(), true);
}

void PXPermissionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing starts fresh: only a change of state during this showing can trigger a new
    // request.
    m_wasActiveWhileShown = QGuiApplication::applicationState() == Qt::ApplicationActive;
    m_wentInactive = false;
    // Also queues the first check, so Continue reflects the statuses as soon as the screen is up.
    observeStatuses();
}

void PXPermissionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Clears both flags, so state changes while the screen is hidden are not carried into the next
    // showing.
    m_wasActiveWhileShown = false;
    m_wentInactive = false;
}
