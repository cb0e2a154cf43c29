/*
 * A two-column scanner window: a sidebar with the device list, and a detail column with a toolbar
 * over a stack that shows either the scan summary or a screen for the selected device. The
 * selection lives in the ScannerRouter. Its selectionChanged signal updates the list highlight,
 * rebuilds or updates the detail column, and emits scanCommandChanged when a selection starts or
 * ends. View-model signals keep the toolbar subtitle and the summary current. Non-spontaneous show
 * and hide events drive appeared and disappeared, which observe presentations and start a scan
 * once per appearance. An event filter turns arrow keys and Escape on the list into selection
 * moves, and it also tracks detail title changes and the toolbar width.
 */
#include "Pexora/ui/PXScannerWindow.h"

#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerRow.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXShareMenu.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXUiLog.h"
#include "Pexora/ui/PXWordmark.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A middle dot between spaces, joining the subtitle's parts and each evidence line's fields.
const QString separator = QStringLiteral(" \u00B7 ");

// The strip at the top of each column: a dark bar with a hairline under it, one height across
// the window so that the two columns read as one toolbar.
class ToolbarStrip : public QWidget
{
public:
    explicit ToolbarStrip(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(PXScannerWindow::toolbarHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PXRadarEmblem::backdrop);
        // A faint sheen is laid over the dark fill, 3.5% white at the top fading to clear at the
        // bottom. The hairline then takes the last pixel row.
        QLinearGradient sheen(0, 0, 0, height());
        sheen.setColorAt(0, PXTheme::withOpacity(PXTheme::white, 0.035));
        sheen.setColorAt(1, PXTheme::clearOf(PXTheme::white));
        p.fillRect(rect(), sheen);
        p.fillRect(QRectF(0, height() - 1, width(), 1), PXTheme::hairline);
    }
};

// The window's title over its subtitle, each on one line and elided at the end when the column
// is narrow.
class ToolbarTitle : public QWidget
{
public:
    explicit ToolbarTitle(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
    {
        // An Ignored horizontal policy lets the layout squeeze the title below its hint;
        // paintEvent elides the text instead, down to the 60-px minimum.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
        setAccessibleName(title);
    }

    void setTitle(const QString &title)
    {
        if (title == m_title)
            return;
        m_title = title;
        setAccessibleName(title);
        update();
    }
    QString title() const { return m_title; }

    void setSubtitle(const QString &subtitle)
    {
        m_subtitle = subtitle;
        setAccessibleDescription(subtitle);
        update();
    }
    QString subtitle() const { return m_subtitle; }

    static QFont titleFont() { return PXTextStyles::font(PXTextStyle::headline); }
    static QFont subtitleFont() { return PXTextStyles::font(PXTextStyle::footnote); }

    QSize sizeHint() const override
    {
        const QFontMetricsF t(titleFont());
        const QFontMetricsF st(subtitleFont());
        // The width is the wider of the two lines; the height is both line heights plus a 1-px
        // gap.
        return QSizeF(std::max(t.horizontalAdvance(m_title), st.horizontalAdvance(m_subtitle)), t.height() + 1 + st.height())
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF t(titleFont());
        const QFontMetricsF st(subtitleFont());
        // Centres the two-line block. For example, a 52-px widget with lines of 20 and 16 px gives
        // a 37-px block starting at y 7.5.
        const qreal top = (height() - (t.height() + 1 + st.height())) / 2;
        p.setFont(titleFont());
        p.setPen(PXTheme::white);
        p.drawText(QPointF(0, top + t.ascent()), t.elidedText(m_title, Qt::ElideRight, width()));
        p.setFont(subtitleFont());
        p.setPen(PXTheme::textSecondary);
        // The subtitle baseline sits one title height plus the 1-px gap below the block's top.
        p.drawText(QPointF(0, top + t.height() + 1 + st.ascent()), st.elidedText(m_subtitle, Qt::ElideRight, width()));
    }

private:
    QString m_title;
    QString m_subtitle;
};

// A one-point hairline between the columns that still offers a comfortable grip.
class HairlineHandle : public QSplitterHandle
{
public:
    HairlineHandle(Qt::Orientation o, QSplitter *parent) : QSplitterHandle(o, parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PXRadarEmblem::backdrop);
        // A 1-px line centred in the handle; with the 1-px handle width set by the window, this
        // gives x 0.
        p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), PXTheme::withOpacity(PXTheme::white, 0.1));
    }
};

class Splitter : public QSplitter
{
public:
    explicit Splitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent) {}

protected:
    // Overrides handle creation so that every handle this splitter adds is a HairlineHandle.
    QSplitterHandle *createHandle() override { return new HairlineHandle(orientation(), this); }
};

// What the detail column shows for a device when the application provides no detail screen:
// the device's own facts, as plain text.
class DetailFallback : public QWidget
{
public:
    DetailFallback(const PXScannerItemPtr &item, QWidget *parent) : QWidget(parent)
    {
        // The row built from the item supplies the symbol and the assessment text.
        const PXScannerRow row(*item);
        const QColor tint = PXTheme::tint(item->classification());
        setWindowTitle(PXDisplayText::line(item->name()));
        auto *root = new QVBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        auto *background = new PXBackground(tint, this);
        root->addWidget(background);
        auto *scroll = new QScrollArea(background);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *bgBox = new QVBoxLayout(background);
        bgBox->setContentsMargins(0, 0, 0, 0);
        bgBox->addWidget(scroll);
        auto *content = new QWidget;
        content->setAutoFillBackground(false);
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(32, 28, 32, 32);
        box->setSpacing(14);

        auto *hero = new QHBoxLayout;
        hero->setSpacing(16);
        hero->addWidget(new PXIconBadge(row.symbol, tint, 56, content), 0, Qt::AlignVCenter);
        auto *names = new QVBoxLayout;
        names->setSpacing(4);
        auto *name = new PXLabel(PXDisplayText::line(item->name()), PXTextStyle::title2, PXTheme::white, content);
        name->setWeight(QFont::Bold);
        names->addWidget(name);
        // A device without an assessment gets an empty verdict line.
        auto *verdict = new PXLabel(PXDisplayText::line(row.assessment.value_or(QString())), PXTextStyle::footnote, tint, content);
        verdict->setWeight(QFont::DemiBold);
        names->addWidget(verdict);
        hero->addLayout(names, 1);
        box->addLayout(hero);

        auto *facts = new PXCardBackground(18, std::nullopt, content);
        auto *factsBox = new QVBoxLayout(facts);
        factsBox->setContentsMargins(16, 14, 16, 14);
        factsBox->setSpacing(8);
        factsBox->addWidget(new PXSectionHeader(QStringLiteral("Identity"), std::nullopt, nullptr, facts));
        // Empty values are skipped, so missing optional fields leave no line. The 130-px minimum
        // keeps the values aligned in one column.
        const auto addFact = [&](const QString &label, const QString &value) {
            if (value.isEmpty())
                return;
            auto *line = new QHBoxLayout;
            auto *l = new PXLabel(label, PXTextStyle::footnote, PXTheme::textSecondary, facts);
            l->setMinimumWidth(130);
            line->addWidget(l, 0, Qt::AlignTop);
            auto *v = new PXLabel(PXDisplayText::line(value), PXTextStyle::footnote, PXTheme::white, facts);
            v->setDesign(PXFontDesign::monospaced);
            v->setWordWrap(true);
            line->addWidget(v, 1);
            factsBox->addLayout(line);
        };
        // Multiple addresses share one line, separated by ", ".
        addFact(QStringLiteral("Address"), item->addrs().join(QStringLiteral(", ")));
        addFact(QStringLiteral("Hardware address"), item->macAddress().value_or(QString()));
        addFact(QStringLiteral("Vendor"), item->vendor().value_or(QString()));
        addFact(QStringLiteral("Host name"), item->hostname().value_or(QString()));
        box->addWidget(facts);

        const QList<PXDeviceEvidence> evidence = item->evidence();
        // The evidence card appears only when there is evidence, and its header carries the count.
        if (!evidence.isEmpty()) {
            auto *card = new PXCardBackground(18, std::nullopt, content);
            auto *cardBox = new QVBoxLayout(card);
            cardBox->setContentsMargins(16, 14, 16, 14);
            cardBox->setSpacing(8);
            cardBox->addWidget(new PXSectionHeader(QStringLiteral("Evidence"), evidence.size(), nullptr, card));
            for (const PXDeviceEvidence &e : evidence) {
                // Each evidence line reads source · detail · strength title.
                auto *l = new PXLabel(PXDisplayText::line(e.source) + separator + PXDisplayText::line(e.detail) + separator
                                          + PXDeviceEvidence::title(e.strength),
                                      PXTextStyle::footnote, PXTheme::textSecondary, card);
                l->setWordWrap(true);
                cardBox->addWidget(l);
            }
            box->addWidget(card);
        }
        box->addStretch(1);
        // Set after the content is filled. Because the scroll area is widget-resizable, the
        // content follows the viewport width and the labels wrap to it.
        scroll->setWidget(content);
        content->setAutoFillBackground(false);
    }
};

} // namespace

PXScannerWindow::PXScannerWindow(PXScanner &scanner, ScannerRouter &router, QWidget *parent)
    : QWidget(parent), m_scanner(scanner), m_router(router)
{
    m_viewModel = new PXScannerViewModel(scanner, this);
    setAccessibleName(title());

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_splitter = new Splitter(this);
    // Neither column can collapse to zero, and the 1-px handle width matches the hairline drawn.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(buildSidebar());
    m_splitter->addWidget(buildDetailColumn());
    // The sidebar asks for sidebarIdealWidth and the detail column for a large figure. With these
    // stretch factors, spare width goes to the detail column, within the sidebar's min and max
    // widths.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdealWidth, 10000});
    root->addWidget(m_splitter);

    // The subtitle and summary both listen to every count and scan-state signal, in two lists
    // because a braced list in a range-for needs elements of one type.
    connect(&m_router, &ScannerRouter::selectionChanged, this, &PXScannerWindow::selectionChanged);
    connect(m_viewModel, &PXScannerViewModel::sectionsChanged, this, &PXScannerWindow::updateDetailColumn);
    for (auto signal : {&PXScannerViewModel::isScanningChanged, &PXScannerViewModel::scanIncompleteChanged}) {
        connect(m_viewModel, signal, this, &PXScannerWindow::updateSubtitle);
        connect(m_viewModel, signal, this, &PXScannerWindow::updateSummary);
    }
    for (auto signal : {&PXScannerViewModel::camerasCountChanged, &PXScannerViewModel::unknownCountChanged,
                        &PXScannerViewModel::otherCountChanged}) {
        connect(m_viewModel, signal, this, &PXScannerWindow::updateSubtitle);
        connect(m_viewModel, signal, this, &PXScannerWindow::updateSummary);
    }
    // Seeded from the router so that selectionChanged emits scanCommandChanged only when the
    // presence of a selection really flips.
    m_hadSelection = m_router.selection().has_value();
    // Brings the list, subtitle and detail column in line with any selection the router already
    // holds.
    m_list->setSelection(m_router.selection());
    updateSubtitle();
    updateDetailColumn();
}

PXScannerWindow::~PXScannerWindow()
{
    // Going away while shown is disappearing too: the scan must not run on unseen.
    if (m_shown)
        disappeared();
    // The screens go before the model they show.
    delete m_splitter;
    m_splitter = nullptr;
}

QWidget *PXScannerWindow::buildSidebar()
{
    auto *background = new PXBackground(PXTheme::accent);
    // These bounds cap what the splitter can give the sidebar in either direction.
    background->setMinimumWidth(sidebarMinWidth);
    background->setMaximumWidth(sidebarMaxWidth);
    m_sidebar = background;
    auto *box = new QVBoxLayout(background);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *strip = new ToolbarStrip(background);
    auto *stripBox = new QHBoxLayout(strip);
    stripBox->setContentsMargins(18, 0, 12, 0);
    stripBox->addWidget(new PXWordmark(20, strip), 0, Qt::AlignVCenter);
    stripBox->addStretch(1);
    box->addWidget(strip);
    box->addSpacing(10);

    m_list = new PXScannerDeviceList(*m_viewModel, &m_router, [this] { showSummary(); }, background);
    // Filtered for key presses, which eventFilter turns into selection moves.
    m_list->installEventFilter(this);
    box->addWidget(m_list, 1);
    return background;
}

QWidget *PXScannerWindow::buildToolbar(QWidget *parent)
{
    auto *strip = new ToolbarStrip(parent);
    auto *box = new QHBoxLayout(strip);
    box->setContentsMargins(20, 0, 12, 0);
    box->setSpacing(4);

    auto *titles = new ToolbarTitle(title(), strip);
    m_title = titles;
    box->addWidget(titles, 1);
    box->addSpacing(8);

    m_scanAgain = new PXPlainButton(QStringLiteral("Scan Again"), QStringLiteral("arrow.clockwise"),
                                    PXPlainButton::Look::toolbar, strip);
    m_scanAgain->setToolTip(QStringLiteral("Scan the network again"));
    connect(m_scanAgain, &QAbstractButton::clicked, this, &PXScannerWindow::rescan);
    box->addWidget(m_scanAgain, 0, Qt::AlignVCenter);

    m_share = new PXPlainButton(QStringLiteral("Share Pexora"), QStringLiteral("square.and.arrow.up"),
                                PXPlainButton::Look::toolbar, strip);
    m_share->setIconOnly(true);
    m_share->setToolTip(QStringLiteral("Share Pexora"));
    // The menu is parented to the button and pops up right-aligned, 4 px below it.
    m_shareMenu = new PXShareMenu(m_links.appStoreURL, m_share);
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        m_shareMenu->popup(m_share->mapToGlobal(QPoint(m_share->width() - m_shareMenu->sizeHint().width(), m_share->height() + 4)));
    });
    box->addWidget(m_share, 0, Qt::AlignVCenter);
    m_share->setVisible(m_links.appStoreURL.isValid()); // nothing to share until a link is set

    m_account = new PXPlainButton(QStringLiteral("Account"), QStringLiteral("person.crop.circle"),
                                  PXPlainButton::Look::toolbar, strip);
    m_account->setIconOnly(true);
    m_account->setToolTip(QStringLiteral("Your account and Pexora's plan"));
    connect(m_account, &QAbstractButton::clicked, this, &PXScannerWindow::openSettings);
    box->addWidget(m_account, 0, Qt::AlignVCenter);
    // Filtered for resizes so that Scan Again can drop to its symbol when the column is narrow.
    strip->installEventFilter(this);
    m_toolbar = strip;
    return strip;
}

QWidget *PXScannerWindow::buildDetailColumn()
{
    auto *column = new QWidget;
    column->setMinimumWidth(360);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(buildToolbar(column));

    m_content = new QStackedWidget(column);
    const PXScannerSummaryView::State state{m_viewModel->camerasCount(), m_viewModel->unknownCount(),
                                            m_viewModel->otherCount(), m_viewModel->isScanning(),
                                            m_viewModel->scanIncomplete()};
    // The summary stays in the stack for the window's lifetime as the resting content. Its close
    // callback does nothing here, and its other callback rescans.
    m_summary = new PXScannerSummaryView(state, [] {}, [this] { rescan(); }, false, m_content);
    m_content->addWidget(m_summary);
    box->addWidget(m_content, 1);
    return column;
}

void PXScannerWindow::setDetailViewFactory(DetailViewFactory factory, DetailItemUpdater updater)
{
    m_detailFactory = std::move(factory);
    m_detailUpdater = std::move(updater);
    // A detail screen already shown was built without it.
    if (m_detail) {
        m_detail->deleteLater();
        m_detail = nullptr;
        // With the cleared ID, updateDetailColumn builds a new screen for the current selection.
        m_detailID.clear();
    }
    updateDetailColumn();
}

void PXScannerWindow::setOpenSettings(std::function<void()> openSettings)
{
    m_openSettings = std::move(openSettings);
}

void PXScannerWindow::setLinks(const PXScannerLinks &links)
{
    m_links = links;
    m_shareMenu->setLink(links.appStoreURL);
    // Share is hidden whenever the App Store link is not a valid URL.
    m_share->setVisible(links.appStoreURL.isValid());
}

QString PXScannerWindow::title()
{
    return QStringLiteral("Devices");
}

QString PXScannerWindow::subtitle() const
{
    return m_subtitle;
}

QString PXScannerWindow::subtitleText(qint64 cameras, qint64 possible, qint64 other, bool isScanning, bool scanIncomplete)
{
    // While scanning, the counts are ignored.
    if (isScanning)
        return QStringLiteral("Scanning the network\u2026");
    QStringList parts;
    // For example, (1, 3, 0, false, true) gives "1 camera · 3 possible · 0 other devices · Scan
    // incomplete"; "possible" has no plural form.
    parts.append(QString::number(cameras) + (cameras == 1 ? QStringLiteral(" camera") : QStringLiteral(" cameras")));
    parts.append(QString::number(possible) + QStringLiteral(" possible"));
    parts.append(QString::number(other) + (other == 1 ? QStringLiteral(" other device") : QStringLiteral(" other devices")));
    if (scanIncomplete)
        parts.append(QStringLiteral("Scan incomplete"));
    return parts.join(separator);
}

PXScanCommand PXScannerWindow::scanCommand() const
{
    PXScanCommand command;
    command.title = QStringLiteral("Scan Again");
    // A QPointer lets a command that outlives the window do nothing. The const_cast is needed
    // because QPointer takes a non-const pointer.
    QPointer<PXScannerWindow> self(const_cast<PXScannerWindow *>(this));
    command.perform = [self] {
        if (self)
            self->rescan();
    };
    // Show Summary is offered only while a device is selected; otherwise the summary is already on
    // screen. This is why selectionChanged emits scanCommandChanged when a selection appears or
    // goes.
    if (m_router.selection()) {
        command.showSummary = [self] {
            if (self)
                self->showSummary();
        };
    }
    return command;
}

void PXScannerWindow::rescan()
{
    // Clearing the selection first brings the summary into view for the new scan.
    m_router.setSelection(std::nullopt);
    m_viewModel->startScan();
}

void PXScannerWindow::showSummary()
{
    m_router.setSelection(std::nullopt);
}

bool PXScannerWindow::moveSelection(int step)
{
    // Only rows whose action opens a detail screen count, in section order.
    QStringList ids;
    for (const PXScannerSection &section : m_viewModel->sections()) {
        for (const PXScannerRow &row : section.rows) {
            if (row.action == PXScannerRow::Action::detail)
                ids.append(row.id);
        }
    }
    if (ids.isEmpty())
        return false;
    const std::optional<QString> &selection = m_router.selection();
    // For example, with ids [a, b, c] and b selected, a step of +1 picks c, and +1 again clamps at
    // c, still returning true. With no selection, or one that is not in the list, Down picks a and
    // Up picks c.
    const qsizetype index = selection ? ids.indexOf(*selection) : -1;
    qsizetype target = 0;
    if (index >= 0)
        target = std::clamp<qsizetype>(index + step, 0, ids.size() - 1);
    else
        target = step > 0 ? 0 : ids.size() - 1;
    m_router.setSelection(ids[target]);
    m_list->revealRow(ids[target]);
    return true;
}

bool PXScannerWindow::clearSelection()
{
    // Returns false when nothing is selected, so Escape goes on to the list.
    if (!m_router.selection())
        return false;
    m_router.setSelection(std::nullopt);
    return true;
}

bool PXScannerWindow::isShowingDetail() const
{
    // True only while a detail screen exists and is the stack's current page.
    return m_detail && m_content->currentWidget() == m_detail;
}

void PXScannerWindow::selectionChanged()
{
    m_list->setSelection(m_router.selection());
    updateDetailColumn();
    const bool hasSelection = m_router.selection().has_value();
    if (hasSelection != m_hadSelection) {
        m_hadSelection = hasSelection;
        Q_EMIT scanCommandChanged();
    }
}

void PXScannerWindow::updateDetailColumn()
{
    const std::optional<QString> &selection = m_router.selection();
    // A selection whose ID the view model no longer knows is treated like no selection.
    const PXScannerItemPtr item = selection ? m_viewModel->item(*selection) : nullptr;
    if (!item) {
        // Nothing selected, or the selected device is gone: the summary, while the selection
        // itself stays until it is next changed.
        m_content->setCurrentWidget(m_summary);
        if (m_detail) {
            m_content->removeWidget(m_detail);
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        m_detailID.clear();
        m_detailItem.reset();
        updateTitle();
        return;
    }
    // The same device is still selected. The pointer comparison tells a newer value apart from the
    // one already shown.
    if (m_detail && m_detailID == *selection) {
        if (item != m_detailItem) {
            // A newer value of the same device: the screen keeps its state and takes the value.
            m_detailItem = item;
            // The updater runs only for factory-built screens; the fallback is built once from its
            // item and is not updated.
            if (m_detailFactory && m_detailUpdater)
                m_detailUpdater(m_detail, item);
        }
        return;
    }
    if (m_detail) {
        m_content->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    QWidget *detail = nullptr;
    // The factory may return null for an item, which falls back to the plain-text screen.
    if (m_detailFactory)
        detail = m_detailFactory(item, &m_scanner, m_content);
    if (!detail)
        detail = new DetailFallback(item, m_content);
    m_detail = detail;
    m_detailID = *selection;
    m_detailItem = item;
    // The new screen is added to the stack before it becomes current. The old one was removed
    // first and is deleted later, so no stale page stays in the stack.
    m_content->addWidget(detail);
    m_content->setCurrentWidget(detail);
    // The screen names its device as its title, and renames it when a newer value comes.
    detail->installEventFilter(this);
    updateTitle();
}

QString PXScannerWindow::shownTitle() const
{
    // The cast relies on m_title being the ToolbarTitle that buildToolbar stores.
    return static_cast<ToolbarTitle *>(m_title)->title();
}

void PXScannerWindow::updateTitle()
{
    // A shown detail screen's window title wins; if it is empty or no detail is shown, the title
    // falls back to "Devices".
    const QString name = isShowingDetail() ? m_detail->windowTitle() : QString();
    static_cast<ToolbarTitle *>(m_title)->setTitle(name.isEmpty() ? title() : name);
}

void PXScannerWindow::updateSubtitle()
{
    const QString text = subtitleText(m_viewModel->camerasCount(), m_viewModel->unknownCount(), m_viewModel->otherCount(),
                                      m_viewModel->isScanning(), m_viewModel->scanIncomplete());
    // subtitleChanged fires only when the text actually changes, not on every count signal.
    if (text == m_subtitle)
        return;
    m_subtitle = text;
    static_cast<ToolbarTitle *>(m_title)->setSubtitle(text);
    Q_EMIT subtitleChanged(text);
}

void PXScannerWindow::updateSummary()
{
    // Unlike the overlay in the single-column view, this summary always exists, so no null check
    // is needed.
    m_summary->setState({m_viewModel->camerasCount(), m_viewModel->unknownCount(), m_viewModel->otherCount(),
                         m_viewModel->isScanning(), m_viewModel->scanIncomplete()});
}

void PXScannerWindow::openSettings()
{
    if (m_openSettings) {
        m_openSettings();
        return;
    }
    // Until the application provides its settings window: an empty one.
    if (!m_fallbackSettings) {
        auto *settings = new PXBackground(PXTheme::accent);
        // Closing the window deletes it, and the next openSettings builds a new one.
        settings->setAttribute(Qt::WA_DeleteOnClose);
        settings->setWindowTitle(QStringLiteral("Settings"));
        settings->resize(520, 420);
        m_fallbackSettings = settings;
        // When this window is destroyed, the settings window closes and therefore deletes itself.
        connect(this, &QObject::destroyed, settings, &QWidget::close);
    }
    m_fallbackSettings->show();
    m_fallbackSettings->raise();
    m_fallbackSettings->activateWindow();
}

void PXScannerWindow::appeared()
{
    m_shown = true;
    if (!m_viewModel->isObservingPresentations())
        m_viewModel->observePresentations();
    if (!m_didAutoStart) {
        m_didAutoStart = true;
        // Skips starting when a scan is already running, for example one started through the view
        // model before the window appeared.
        if (!m_viewModel->isScanning())
            m_viewModel->startScan();
    }
    // Gives the list focus so that the arrow keys handled in eventFilter work at once.
    m_list->setFocus(Qt::OtherFocusReason);
}

void PXScannerWindow::disappeared()
{
    m_shown = false;
    m_viewModel->stopObservingPresentations();
    m_viewModel->stopScan();
    // Resetting m_didAutoStart makes the next appearance start a new scan, unlike the
    // single-column view, which starts only once.
    m_didAutoStart = false;
}

void PXScannerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system's own show and hide (minimising) is no appearance of the screen.
    if (!event->spontaneous() && !m_shown)
        appeared();
}

void PXScannerWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only a counted appearance is undone, so disappeared never runs twice in a row.
    if (!event->spontaneous() && m_shown)
        disappeared();
}

bool PXScannerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the toolbar title in step when a detail screen renames itself.
    if (watched == m_detail && event->type() == QEvent::WindowTitleChange)
        updateTitle();
    if (watched == m_toolbar && event->type() == QEvent::Resize) {
        // A narrow column keeps Scan Again as its symbol, so that the subtitle keeps its room.
        m_scanAgain->setIconOnly(m_toolbar->width() < compactToolbarWidth);
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys with Control, Alt or Meta are left to the list and the base filter.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QWidget::eventFilter(watched, event);
        bool handled = false;
        switch (key->key()) {
        case Qt::Key_Down:
            handled = moveSelection(+1);
            break;
        case Qt::Key_Up:
            handled = moveSelection(-1);
            break;
        case Qt::Key_Escape:
            handled = clearSelection();
            break;
        default:
            break;
        }
        // Only a key that changed or cleared the selection is consumed; otherwise the list sees it
        // as usual.
        if (handled) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
