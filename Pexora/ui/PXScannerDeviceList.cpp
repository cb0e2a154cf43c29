/*
 * Shows the scanner's status card followed by one section per item type, each holding a header and
 * one clickable card per row, inside a vertical scroll area. Each `sectionsChanged` snapshot from
 * the view model runs `rebuild`, which updates or creates section holders and cards keyed by type
 * and row id, deletes those the snapshot no longer lists, and lays the layout out again only when
 * the widget order changed. `refreshHeaders` puts a status pill on each header whose type has an
 * active status. Wheel, slider and animated scrolling mark the list as scroll-active, which asks
 * the view model to defer updates; an idle timer ends that state once scrolling stops.
 */
#include "Pexora/ui/PXScannerDeviceList.h"

#include "Pexora/engine/PXScannerItemType.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXScanStatusCard.h"
#include "Pexora/ui/PXScannerItemView.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXSpring.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/ScannerRouter.h"
#include "Pexora/ui/StatusPill.h"

#include <QEasingCurve>
#include <algorithm>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Length of an animated reveal in milliseconds; `scrollSpring` turns animation progress back into
// spring time with it, so progress 0.5 samples the spring at 0.21 s.
constexpr int scrollDurationMs = 420;

// The scroll spring as an easing curve over the animation's length; it ends exactly on target.
qreal scrollSpring(qreal progress)
{
    // At the last frame, return exactly 1 so the bar lands on the end value even if the spring has
    // not quite settled within 420 ms.
    if (progress >= 1)
        return 1;
    return PXSpring::evaluate(PXScannerDeviceList::scrollResponse, PXScannerDeviceList::scrollDampingFraction, 0, 0, 1,
                              progress * scrollDurationMs / 1000.0)
        .value;
}

// The colours are white at 16% and 28% opacity, written as #AARRGGBB so the alpha survives in the
// style sheet.
QString scrollBarStyle()
{
    // A thin overlay-like bar: no track, a faint capsule handle.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0px; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 36px; }"
                          "QScrollBar::handle:vertical:hover { background: %2; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(PXTheme::withOpacity(PXTheme::white, 0.16).name(QColor::HexArgb),
             PXTheme::withOpacity(PXTheme::white, 0.28).name(QColor::HexArgb));
}

} // namespace

PXScannerDeviceList::PXScannerDeviceList(PXScannerViewModel &viewModel, ScannerRouter *router,
                                         std::function<void()> onShowSummary, QWidget *parent)
    : QScrollArea(parent), m_viewModel(viewModel), m_viewModelGuard(&viewModel), m_router(router)
{
    // Cards take no focus, so the list itself holds the keyboard focus.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a resizable widget and no horizontal bar, the content always takes the viewport's width
    // and only scrolls vertically.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setStyleSheet(scrollBarStyle());
    setAccessibleName(QStringLiteral("Devices"));

    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(marginH, marginTop, marginH, marginBottom);
    m_layout->setSpacing(spacing);
    // The status card is a child of the content widget; `rebuild` places it first in the layout.
    m_statusCard = new PXScanStatusCard(viewModel, std::move(onShowSummary), m_content);
    setWidget(m_content);
    // The scroll area fills its content by default; the product background shows through instead.
    m_content->setAutoFillBackground(false);

    // Restarted by every bit of scroll activity, so scroll-active ends 180 ms after the last one.
    m_scrollIdle = new QTimer(this);
    m_scrollIdle->setSingleShot(true);
    m_scrollIdle->setInterval(scrollIdleMs);
    connect(m_scrollIdle, &QTimer::timeout, this, [this] {
        // A held slider or a running animation restarts this timer itself, on release or on
        // finish, so the timeout leaves them active.
        if (!m_sliderDown && m_scrollAnimation->state() != QAbstractAnimation::Running)
            setScrollActive(false);
    });

    m_scrollAnimation = new QVariantAnimation(this);
    QEasingCurve spring;
    spring.setCustomType(&scrollSpring);
    m_scrollAnimation->setEasingCurve(spring);
    m_scrollAnimation->setDuration(scrollDurationMs);
    // The animation interpolates between integer scroll positions and writes each one straight to
    // the bar.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
    // Scroll-active ends one idle interval after an animated reveal lands.
    connect(m_scrollAnimation, &QVariantAnimation::finished, this, [this] { m_scrollIdle->start(); });

    // The viewport gets the wheel events, so the filter watches it rather than the list.
    viewport()->installEventFilter(this);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_sliderDown = true;
        setScrollActive(true);
        m_scrollIdle->stop();
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_sliderDown = false;
        m_scrollIdle->start();
    });
    connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
        // Step and page actions (track clicks, arrow buttons, keys) count as activity; drags
        // arrive as `SliderMove` and are covered by press and release.
        if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove)
            scrollActivity();
    });

    // A new snapshot rebuilds the whole list, while a status change only touches the headers.
    connect(&viewModel, &PXScannerViewModel::sectionsChanged, this, &PXScannerDeviceList::rebuild);
    connect(&viewModel, &PXScannerViewModel::statusByTypeChanged, this, &PXScannerDeviceList::refreshHeaders);
    rebuild();
}

// The guard turns null if the view model is destroyed first, so deferral is released only on a
// live model.
PXScannerDeviceList::~PXScannerDeviceList()
{
    // A list that goes away mid-scroll must not leave the model holding snapshots back.
    if (m_scrollActive && m_viewModelGuard)
        m_viewModel.deferUpdates(false);
}

qint64 PXScannerDeviceList::sectionCount(const PXScannerSection &section)
{
    // A section holding a placeholder and two devices counts 2.
    return std::count_if(section.rows.cbegin(), section.rows.cend(), [](const PXScannerRow &r) { return !r.isPlaceholder; });
}

bool PXScannerDeviceList::showsStatusPill(const std::optional<PXScanStatus> &status)
{
    return status && status->isActive();
}

PXScannerItemView *PXScannerDeviceList::cardFor(const QString &rowID) const
{
    return m_cards.value(rowID);
}

PXSectionHeader *PXScannerDeviceList::headerFor(PXScannerItemType type) const
{
    // An absent type yields a default entry, whose header is null.
    return m_sections.value(type).header;
}

PXScannerItemView *PXScannerDeviceList::makeCard(const PXScannerRow &row)
{
    auto *card = new PXScannerItemView(row, m_content);
    const QString id = row.id;
    // The id is captured by value; cards are kept per id, so it always names this card's row.
    connect(card, &QAbstractButton::clicked, this, [this, id] {
        // The card takes no focus, so the click hands focus to the list.
        setFocus(Qt::MouseFocusReason);
        openRow(id);
    });
    return card;
}

void PXScannerDeviceList::openRow(const QString &rowID)
{
    const PXScannerItemView *card = m_cards.value(rowID);
    // Only rows whose action is `detail` open, and nothing opens when there is no router or it has
    // been destroyed.
    if (!card || card->row().action != PXScannerRow::Action::detail || !m_router)
        return;
    // The snapshot may have changed since the card was drawn: a vanished item opens nothing.
    if (const PXScannerItemPtr item = m_viewModel.item(rowID))
        m_router->open(item, rowID);
}

void PXScannerDeviceList::rebuild()
{
    const QList<PXScannerSection> &sections = m_viewModel.sections();

    // Bring every section and card up to date, making those that are new; collect the order.
    QList<QWidget *> order;
    // A section type or row id seen twice is taken from its first occurrence only, so every widget
    // appears at most once in `order`.
    QSet<QString> seenRows;
    QSet<PXScannerItemType> seenSections;
    QStringList rowOrder;
    for (const PXScannerSection &section : sections) {
        if (seenSections.contains(section.id))
            continue;
        seenSections.insert(section.id);
        // `operator[]` inserts an empty entry for an unseen type; a null holder marks it as new.
        SectionWidgets &sw = m_sections[section.id];
        if (!sw.holder) {
            sw.holder = new QWidget(m_content);
            auto *box = new QVBoxLayout(sw.holder);
            box->setContentsMargins(0, headerAbove, 0, headerBelow);
            sw.header = new PXSectionHeader(PXScannerItemTypes::title(section.id), std::nullopt, nullptr, sw.holder);
            box->addWidget(sw.header);
        }
        // Counts come from every snapshot, including sections whose widgets already exist.
        sw.header->setCount(sectionCount(section));
        order.append(sw.holder);

        for (const PXScannerRow &row : section.rows) {
            if (seenRows.contains(row.id))
                continue;
            seenRows.insert(row.id);
            // An existing card gets the new row, and `setRow` returns early if nothing changed.
            auto it = m_cards.find(row.id);
            if (it == m_cards.end())
                it = m_cards.insert(row.id, makeCard(row));
            else
                (*it)->setRow(row);
            (*it)->setEnabled(row.action == PXScannerRow::Action::detail);
            (*it)->setHighlighted(m_selection == row.id);
            order.append(*it);
            rowOrder.append(row.id);
        }
    }

    // Cards the snapshot no longer lists are hidden at once, deleted later, and removed from the
    // map so `cardFor` stops returning them.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (seenRows.contains(it.key())) {
            ++it;
            continue;
        }
        (*it)->hide();
        (*it)->deleteLater();
        it = m_cards.erase(it);
    }
    // Deleting a holder also takes its header, which is its child.
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (seenSections.contains(it.key())) {
            ++it;
            continue;
        }
        it->holder->hide();
        it->holder->deleteLater();
        it = m_sections.erase(it);
    }
    m_rowOrder = rowOrder;

    // Most snapshots move nothing; only a changed order is laid out again. Widgets that stay are
    // moved, not rebuilt.
    if (order != m_order) {
        m_order = order;
        // Deleting a layout item leaves its widget alone; spacing and stretch items are simply
        // dropped.
        while (QLayoutItem *item = m_layout->takeAt(0))
            delete item;
        m_layout->addWidget(m_statusCard);
        m_layout->addSpacing(statusCardBelow);
        for (QWidget *w : std::as_const(order)) {
            m_layout->addWidget(w);
            // Newly created holders and cards are hidden children until shown here.
            w->show();
        }
        // The trailing stretch keeps the items at the top when they are shorter than the viewport.
        m_layout->addStretch(1);
    }
    // Runs after the sections are settled, so new headers receive their pills too.
    refreshHeaders();
}

void PXScannerDeviceList::refreshHeaders()
{
    const PXScannerViewModel::StatusByType &statuses = m_viewModel.statusByType();
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        std::optional<PXScanStatus> status;
        // A type missing from the map gets no status, and so no pill.
        if (const auto found = statuses.constFind(it.key()); found != statuses.constEnd())
            status = *found;
        PXSectionHeader *header = it->header;
        if (!showsStatusPill(status)) {
            header->setTrailing(nullptr);
            continue;
        }
        // An existing pill is updated in place; otherwise a new one is made.
        if (auto *pill = qobject_cast<StatusPill *>(header->trailing()))
            pill->setStatus(*status);
        else
            header->setTrailing(new StatusPill(*status, header));
    }
}

void PXScannerDeviceList::setSelection(const std::optional<QString> &selection)
{
    if (selection == m_selection)
        return;
    // A selected row that is not shown is still stored, and `rebuild` highlights its card once it
    // arrives.
    if (m_selection)
        if (PXScannerItemView *card = cardFor(*m_selection))
            card->setHighlighted(false);
    m_selection = selection;
    if (m_selection)
        if (PXScannerItemView *card = cardFor(*m_selection))
            card->setHighlighted(true);
}

void PXScannerDeviceList::revealRow(const QString &rowID, bool animated)
{
    QWidget *card = cardFor(rowID);
    if (!card)
        return;
    // Card geometry must be current before it is measured.
    m_layout->activate();
    // The scroll range follows the content only from the event loop: a reveal right after the
    // rows changed must not be clamped to the range of the rows before.
    QEvent settle(QEvent::LayoutRequest);
    // Sent synchronously so the scroll area updates the bar's range now instead of on a later pass
    // of the event loop.
    QCoreApplication::sendEvent(this, &settle);
    QScrollBar *bar = verticalScrollBar();
    const QRect g = card->geometry();
    // While an animation is running, measure from where it is heading, so reveals in quick
    // succession build on one another.
    const int current = m_scrollAnimation->state() == QAbstractAnimation::Running
        ? m_scrollAnimation->endValue().toInt()
        : bar->value();
    const int visible = viewport()->height();
    int target = current;
    // With a 400 px viewport at 100 and a card spanning 600–679, the bottom test gives 680 − 400 =
    // 280, which puts the card's bottom edge on the viewport's bottom edge; a card above the view
    // aligns its top edge instead.
    if (g.top() < current)
        target = g.top();
    else if (g.bottom() + 1 > current + visible)
        target = g.bottom() + 1 - visible;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target == current)
        return;
    // The bar jumps straight to the target when no animation is wanted, the list is hidden or
    // motion is reduced; a running animation is stopped first so it cannot pull the bar back.
    if (!animated || !isVisible() || PXMotion::instance().reduceMotion()) {
        m_scrollAnimation->stop();
        bar->setValue(target);
        return;
    }
    m_scrollAnimation->stop();
    // The animation starts from the bar's actual position, not from the previous animation's end
    // value.
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    setScrollActive(true);
    m_scrollIdle->stop();
    m_scrollAnimation->start();
}

// Each change reaches the view model exactly once, which the destructor and `hideEvent` rely on to
// keep deferral balanced.
void PXScannerDeviceList::setScrollActive(bool active)
{
    if (active == m_scrollActive)
        return;
    m_scrollActive = active;
    m_viewModel.deferUpdates(active);
    Q_EMIT scrollActiveChanged(active);
}

void PXScannerDeviceList::scrollActivity()
{
    setScrollActive(true);
    m_scrollIdle->start();
}

bool PXScannerDeviceList::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events count only when there is something to scroll; the event is never consumed here.
    if (watched == viewport() && event->type() == QEvent::Wheel && verticalScrollBar()->maximum() > 0)
        scrollActivity();
    return QScrollArea::eventFilter(watched, event);
}

// A hidden list ends any scroll, since a slider release may never arrive, and stops deferring the
// model's updates.
void PXScannerDeviceList::hideEvent(QHideEvent *event)
{
    m_scrollAnimation->stop();
    m_scrollIdle->stop();
    m_sliderDown = false;
    setScrollActive(false);
    QScrollArea::hideEvent(event);
}
