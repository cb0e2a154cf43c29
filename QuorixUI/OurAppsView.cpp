/*
 * Builds the Our Apps screen as a stack of four pages whose order matches the State enum, and
 * keeps the shown page in step with the PromoModel through update(). Cards are rebuilt only when
 * the model's visible apps change. Each card's buttons lead back to perform(), which branches on
 * the action's kind: it opens a link with an optional fallback, opens a link or else shows a QR
 * code, or shows a code straight away. A tap is reported to the model only after the opener
 * answers that it handled a link. When nothing opens, the card found by app id shows a one-line
 * notice, and at most one QR code sheet is open at a time.
 */
#include "QuorixUI/OurAppsView.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/CardGridLayout.h"
#include "QuorixUI/ClampedText.h"
#include "QuorixUI/LinkOpener.h"
#include "QuorixUI/OurAppRow.h"
#include "QuorixUI/Pulse.h"
#include "QuorixUI/QuorixAccessibility.h"
#include "QuorixUI/QRCodeSheet.h"

#include "QuorixCore/OurApps.h"
#include "QuorixPromo/PromoModel.h"

#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTheme.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Placeholder cards are disabled, so these are never opened.
const QuorixLink &placeholderLink(bool store)
{
    // Function-local statics, parsed on the first call and then shared by every placeholder card.
    static const QuorixLink storeLink = *QuorixLink::parse(QStringLiteral("https://apps.apple.com/"));
    static const QuorixLink webLink = *QuorixLink::parse(QStringLiteral("https://www.vornel.com/"));
    return store ? storeLink : webLink;
}

} // namespace

// A null model is allowed: update() then finds no apps, no loading and no failure, so the view
// settles on the empty state.
OurAppsView::OurAppsView(PromoModel *model, std::optional<QString> thisBundleID, AppPlatform platform, QWidget *parent,
                         LinkOpener *opener, AppIconCache *cache)
    : QWidget(parent)
    , m_model(model)
    , m_thisBundleID(std::move(thisBundleID))
    , m_platform(platform)
    , m_opener(opener)
    , m_cache(cache ? cache : &AppIconCache::shared())
{
    // The fallback opener is parented to the view and goes with it; the view never deletes an
    // opener passed in.
    if (!m_opener)
        m_opener = new DesktopLinkOpener(this);
    setWindowTitle(tr("Our Apps"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new PXLabel(tr("Our Apps"), PXTextStyle::title, PXTheme::white, this);
    m_title->setWeight(QFont::Bold);
    m_title->setContentsMargins(CardGridLayout::insetH, 20, CardGridLayout::insetH, 0);
    column->addWidget(m_title);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    m_listGrid = new QWidget;
    m_listLayout = new CardGridLayout(m_listGrid);
    // setWidget in scrollPage reparents the grid into the scroll area.
    m_listPage = scrollPage(m_listGrid);

    m_placeholderGrid = new QWidget;
    auto *placeholders = new CardGridLayout(m_placeholderGrid);
    // Placeholder cards are built once here and never rebuilt; only the list grid changes with the
    // model.
    for (int i = 0; i < placeholderCount; ++i)
        placeholders->addWidget(placeholderCard(i, m_placeholderGrid));
    // Nothing on a placeholder reacts, and assistive technologies read the grid as one element.
    m_placeholderGrid->setEnabled(false);
    QuorixAccessibility::makeElement(m_placeholderGrid, tr("Loading Our Apps"));
    Pulse::apply(m_placeholderGrid);
    m_placeholderPage = scrollPage(m_placeholderGrid);

    m_unavailablePage = unavailablePage(QStringLiteral("wifi.exclamationmark"), tr("Our Apps Unavailable"),
                                        tr("The list could not be loaded. Check your connection and try again."),
                                        &m_tryAgain);
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->refresh();
    });
    m_emptyPage = unavailablePage(QStringLiteral("square.grid.2x2"), tr("No Apps to Show"), tr("Check back soon."), nullptr);

    // The order must match State (list, placeholders, unavailable, empty), because update() picks
    // the page with setCurrentIndex(int(state)).
    for (QWidget *page : {static_cast<QWidget *>(m_listPage), static_cast<QWidget *>(m_placeholderPage), m_unavailablePage, m_emptyPage})
        m_pages->addWidget(page);

    // The desktop's stand-in for pulling the list down: the refresh key.
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // Only the list and placeholder states refresh on the key; the unavailable page has its
        // Try Again button, and the empty page ignores the key.
        if (m_model && (m_state == State::list || m_state == State::placeholders))
            m_model->refresh();
    });

    if (m_model) {
        // Each of the four signals runs a full update(), which stays cheap when the apps are
        // unchanged because the rebuild is then skipped.
        for (auto signal : {&PromoModel::appsChanged, &PromoModel::isLoadingChanged, &PromoModel::loadedAtChanged,
                            &PromoModel::loadFailedChanged})
            connect(m_model, signal, this, &OurAppsView::update);
    }
    // m_state starts as placeholders, so this first update emits stateChanged only if the model
    // already calls for another state.
    update();
}

OurAppsView::~OurAppsView() = default;

QRCodeSheet *OurAppsView::codeSheet() const
{
    return m_sheet;
}

void OurAppsView::setShowsTitle(bool shows)
{
    m_title->setVisible(shows);
}

QScrollArea *OurAppsView::scrollPage(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The scroll area fills what it holds by default; the screen's background shows through here.
    content->setAutoFillBackground(false);
    return scroll;
}

QWidget *OurAppsView::unavailablePage(const QString &symbol, const QString &title, const QString &description,
                                      PXButton **button)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new PXIconBadge(symbol, PXTheme::slate, 64, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto *heading = new PXLabel(title, PXTextStyle::title2, PXTheme::white, page);
    heading->setWeight(QFont::DemiBold);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    constexpr int textWidth = 420;
    auto *text = new ClampedText(description, PXTextStyles::font(PXTextStyle::body), PXTheme::textSecondary, 0, page);
    text->setHorizontalAlignment(Qt::AlignHCenter);
    text->setFixedSize(textWidth, text->heightForWidth(textWidth));
    column->addWidget(text, 0, Qt::AlignHCenter);
    if (button) {
        column->addSpacing(8);
        *button = new PXButton(tr("Try Again"), QStringLiteral("arrow.clockwise"), PXSecondaryButtonStyle{PXTheme::accent}, page);
        (*button)->setFixedWidth(220);
        column->addWidget(*button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

bool OurAppsView::showsPlaceholders() const
{
    if (!m_model)
        return false;
    // For example, with no loadedAt and no failure this is true; once loadedAt is set and loading
    // has stopped, it is false.
    return m_model->isLoading() || (!m_model->loadedAt() && !m_model->loadFailed());
}

void OurAppsView::update()
{
    // The checks run in order, so apps already in the list keep the list page during a reload and
    // after a failed refresh. Placeholders appear only while there is nothing to list.
    const QList<PromotedApp> apps = m_model ? m_model->visibleApps() : QList<PromotedApp>{};
    State next = State::empty;
    if (!apps.isEmpty())
        next = State::list;
    else if (showsPlaceholders())
        next = State::placeholders;
    else if (m_model && m_model->loadFailed())
        next = State::unavailable;
    // Compared by value with the last apps built, so model signals that leave the list unchanged
    // keep the existing cards, with their loaded icons and notices.
    if (next == State::list && apps != m_shownApps)
        rebuildList(apps);
    m_pages->setCurrentIndex(int(next));
    if (next != m_state) {
        m_state = next;
        Q_EMIT stateChanged();
    }
}

void OurAppsView::rebuildList(const QList<PromotedApp> &apps)
{
    // takeAt(0) returns null once the layout is empty. Deleting each card means a late opener
    // answer finds no card through cardFor and sets no notice.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PromotedApp &app : apps)
        m_listLayout->addWidget(card(app, m_listGrid));
    m_shownApps = apps;
}

QList<OurAppRow *> OurAppsView::cards() const
{
    QList<OurAppRow *> result;
    for (int i = 0; i < m_listLayout->count(); ++i)
        result.append(qobject_cast<OurAppRow *>(m_listLayout->itemAt(i)->widget()));
    return result;
}

QList<OurAppRow *> OurAppsView::placeholderCards() const
{
    // Only direct children are searched, since placeholderCard parents each card to the grid
    // itself.
    return m_placeholderGrid->findChildren<OurAppRow *>(QString(), Qt::FindDirectChildrenOnly);
}

bool OurAppsView::isThisApp(const PromotedApp &app) const
{
    return app.matches(m_thisBundleID);
}

OurAppRow *OurAppsView::card(const PromotedApp &app, QWidget *parent)
{
    // The lambda copies the app, so a press reports the app the card was built for even after the
    // list is rebuilt.
    return new OurAppRow(app, isThisApp(app), OurApps::actions(app, m_platform, m_thisBundleID),
                         [this, app](const OurAppAction &action) { perform(action, app); }, parent, m_cache);
}

PromotedApp OurAppsView::placeholderApp(int index)
{
    PromotedApp app;
    // Each index gets its own id, so no two placeholder cards share an id.
    app.id = QStringLiteral("placeholder-%1").arg(index);
    app.name = QStringLiteral("Placeholder app");
    app.shortDescription = QStringLiteral("A short description of the app, about as long as the real ones are.");
    app.platforms = {QStringLiteral("ios"), QStringLiteral("ipados"), QStringLiteral("macos")};
    return app;
}

OurAppRow *OurAppsView::placeholderCard(int index, QWidget *parent)
{
    // Two actions give each placeholder two buttons; the press handler does nothing.
    const QList<OurAppAction> actions{
        {OurAppDestination::appStore, OurAppAction::Open{placeholderLink(true), std::nullopt}},
        {OurAppDestination::website, OurAppAction::Open{placeholderLink(false), std::nullopt}},
    };
    auto *row = new OurAppRow(placeholderApp(index), false, actions, [](const OurAppAction &) {}, parent, m_cache);
    row->setRedacted(true);
    return row;
}

void OurAppsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show asks for a refresh, including a second or later showing of the same view.
    if (m_model)
        m_model->refresh();
}

void OurAppsView::reportTap(const PromotedApp &app, OurAppDestination destination)
{
    if (m_model)
        m_model->recordTap(app, destination);
}

OurAppRow *OurAppsView::cardFor(const PromotedApp &app) const
{
    for (OurAppRow *row : cards()) {
        // The first card with the same id wins; other fields of the app are not compared.
        if (row && row->app().id == app.id)
            return row;
    }
    return nullptr;
}

QString OurAppsView::notOpenedText(const QuorixLink &link)
{
    return DesktopOpener::notOpenedText(link.url());
}

void OurAppsView::openThenReport(const QuorixLink &link, const std::optional<QuorixLink> &fallback,
                                 const PromotedApp &app, OurAppDestination destination)
{
    // Opener answers and the posted timer may arrive after the view is gone; the QPointer lets
    // each callback stop quietly.
    QPointer<OurAppsView> self(this);
    // Whatever opens nothing says so on the card; the link named is the last one tried.
    auto notOpened = [self, app](const QuorixLink &tried) {
        if (!self)
            return;
        if (OurAppRow *row = self->cardFor(app))
            row->setNotice(notOpenedText(tried));
    };
    // A mail link asks the mail program for an address, a subject and a text, nothing more.
    const std::optional<QuorixLink> target = OurApps::sanitizedMailLink(link);
    // A fallback that fails sanitizing counts as no fallback, so a failed first link then goes
    // straight to the notice.
    const std::optional<QuorixLink> second = fallback ? OurApps::sanitizedMailLink(*fallback) : std::nullopt;
    // When the first link does not survive sanitizing, the notice names the original link. It is
    // posted to the next event-loop turn on a timer owned by the view.
    if (!target) {
        QTimer::singleShot(0, this, [notOpened, link] { notOpened(link); });
        return;
    }
    // A chain of two tries: if the first link is handled the tap is reported; otherwise the
    // fallback is tried. If both fail, the notice names the fallback, the last link tried.
    m_opener->open(*target, [self, second, app, destination, notOpened, tried = *target](bool handled) {
        if (!self)
            return;
        if (handled) {
            self->reportTap(app, destination);
            return;
        }
        if (!second) {
            notOpened(tried);
            return;
        }
        self->m_opener->open(*second, [self, app, destination, notOpened, tried = *second](bool fallbackHandled) {
            if (!self)
                return;
            if (fallbackHandled)
                self->reportTap(app, destination);
            else
                notOpened(tried);
        });
    });
}

void OurAppsView::perform(const OurAppAction &action, const PromotedApp &app)
{
    const OurAppDestination destination = action.destination;
    // A new press starts afresh: the last one's message goes.
    if (OurAppRow *row = cardFor(app))
        row->setNotice(std::nullopt);
    // A kind not matched by any branch does nothing beyond clearing the notice.
    if (const auto *sheet = std::get_if<OurAppAction::StoreSheet>(&action.kind)) {
        // No product page can be shown here; the store link serves.
        openThenReport(sheet->fallback, std::nullopt, app, destination);
    } else if (const auto *open = std::get_if<OurAppAction::Open>(&action.kind)) {
        openThenReport(open->link, open->fallback, app, destination);
    } else if (const auto *device = std::get_if<OurAppAction::OpenOrShowCode>(&action.kind)) {
        QPointer<OurAppsView> self(this);
        // The payload is copied into the callback rather than pointing into `action`, which the
        // callback may outlive.
        const OurAppAction::OpenOrShowCode payload = *device;
        m_opener->open(payload.link, [self, payload, app, destination](bool handled) {
            if (!self)
                return;
            if (handled)
                self->reportTap(app, destination);
            else
                self->showCode(app, destination, payload.code, payload.url);
        });
    } else if (const auto *code = std::get_if<OurAppAction::QrCode>(&action.kind)) {
        showCode(app, destination, code->code, code->url);
    }
}

void OurAppsView::showCode(const PromotedApp &app, OurAppDestination destination, const QuorixLink &code,
                           const QuorixLink &url)
{
    const ShownCode shown{app.name, destination, code, url};
    // A second code while a sheet is open replaces its content rather than opening another sheet.
    if (m_sheet) {
        m_sheet->setCode(shown);
    } else {
        m_sheet = new QRCodeSheet(shown, this);
        // Closing the sheet in any way clears both the pointer and the shown code, so the next
        // code opens a new sheet.
        connect(m_sheet, &QDialog::finished, this, [this] {
            if (m_sheet)
                m_sheet->deleteLater();
            m_sheet = nullptr;
            m_shownCode.reset();
            Q_EMIT shownCodeChanged();
        });
        m_sheet->open();
    }
    // Set and signalled on both paths, so listeners also hear when an open sheet's code is
    // replaced.
    m_shownCode = shown;
    Q_EMIT shownCodeChanged();
}
