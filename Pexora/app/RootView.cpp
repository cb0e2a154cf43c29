/*
 * Switches the main window's content between three screens (permissions, ready and scanner) and
 * lays the update-required notice over whichever screen is current. The constructor fills missing
 * dependencies with shared services, follows account status and application state, and shows the
 * permission screen, which is only a background until the service-status wait ends. The first show
 * starts two silent permission re-checks and the status wait. A re-check that finds every item
 * authorized, or the permission view finishing, moves forward to ready, and Start Scan moves to
 * scanner. Each change swaps one child widget through showScreenWidget(), which can cover the swap
 * with a fading picture of the old screen and then re-evaluates the notice.
 */
#include "Pexora/app/RootView.h"

#include "Pexora/app/PXAccountModelInterface.h"
#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/app/PXPermissionView.h"
#include "Pexora/app/PXReadyView.h"
#include "Pexora/app/PXServiceStatusWait.h"
#include "Pexora/app/PXUpdateRequiredOverlay.h"
#include "Pexora/app/PXUpdater.h"
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXSpring.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/ScannerHost.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// One silent re-check: asks every item in turn, refreshing each once its request is over, and
// then tells whether all of them are authorized. It lives as long as a request is waiting.
struct PermissionRecheck : std::enable_shared_from_this<PermissionRecheck> {
    // Asked in order; `index` points at the item whose request is outstanding.
    PXPermission::Items items;
    std::size_t index = 0;
    std::function<void(bool allAuthorized)> done;

    void next()
    {
        // Once past the last item, `done` gets true only if every item now reports authorized; an
        // empty list would give true at once.
        if (index == items.size()) {
            const bool all = std::all_of(items.begin(), items.end(), [](const PXPermission::Item &item) {
                return item->status() == PXPermission::PXPermissionStatus::authorized;
            });
            done(all);
            return;
        }
        const PXPermission::Item item = items[index];
        // The callback holds a shared_ptr to this re-check, and that is what keeps it alive
        // between requests. With two items, for example: item 0 is asked, its callback refreshes
        // it and sets index to 1; item 1 is asked, its callback sets index to 2, and next() calls
        // done.
        item->request([self = shared_from_this(), item] {
            item->refresh();
            ++self->index;
            self->next();
        });
    }
};

// The screen that was left, fading out over the one that came, along a spring.
class FadeCover final : public QWidget
{
public:
    FadeCover(const QPixmap &picture, double response, double dampingFraction, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_spring(response, dampingFraction, 0)
    {
        // Clicks pass through to the new screen underneath while the cover fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The spring starts at 0 and aims for 1 from now. Opacity is 1 minus its value, so the
        // picture fades from fully shown to gone.
        m_spring.setTarget(1, PXAnimationClock::instance().now());
        // Stays subscribed until the spring settles. The destructor also unsubscribes, so a cover
        // deleted early leaves no subscription behind.
        PXAnimationClock::instance().subscribe(this);
    }
    ~FadeCover() override { PXAnimationClock::instance().unsubscribe(this); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double now = PXAnimationClock::instance().now();
        // Once the spring has settled, the cover removes itself on its next paint instead of
        // drawing anything.
        if (m_spring.isSettled(now)) {
            PXAnimationClock::instance().unsubscribe(this);
            deleteLater();
            return;
        }
        QPainter p(this);
        // Clamped so that a spring value outside 0 to 1 still gives an opacity within range.
        p.setOpacity(std::clamp(1.0 - m_spring.value(now), 0.0, 1.0));
        p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    PXSpring m_spring;
};

} // namespace

RootView::RootView(QWidget *parent) : RootView(Dependencies{}, parent) {}

RootView::RootView(Dependencies dependencies, QWidget *parent) : QWidget(parent), m_deps(std::move(dependencies))
{
    // Each missing dependency falls back to the shared instance. The scanner factory falls back to
    // a bare ScannerHost without the settings, account and link wiring that PexoraApp adds.
    if (!m_deps.account)
        m_deps.account = &PXAccountModelInterface::shared();
    if (!m_deps.permissions)
        m_deps.permissions = &PXPermission::shared();
    if (!m_deps.updater)
        m_deps.updater = &PXUpdater::shared();
    if (!m_deps.scannerFactory)
        m_deps.scannerFactory = [](QWidget *parent) { return new ScannerHost(parent); };

    // A change in account status can add or remove the notice at any time.
    connect(m_deps.account, &PXAccountModelInterface::statusChanged, this, &RootView::updateOverlay);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootView::applicationStateChanged);
    // The status wait has not ended yet, so this installs only the background.
    buildPermissionScreen();
    // Checked right away, so an update already required at construction shows its notice at once.
    updateOverlay();
}

RootView::~RootView() = default;

bool RootView::isUpdateRequired() const
{
    return m_deps.account->isUpdateRequired();
}

PXPermissionView *RootView::permissionView() const
{
    return qobject_cast<PXPermissionView *>(m_current.data());
}

PXReadyView *RootView::readyView() const
{
    return qobject_cast<PXReadyView *>(m_current.data());
}

ScannerHost *RootView::scannerHost() const
{
    return qobject_cast<ScannerHost *>(m_current.data());
}

std::optional<PXScanCommand> RootView::scanCommand() const
{
    // On permissions there is no command. On ready the command is Start Scan, guarded by a
    // QPointer so that a command outliving the view does nothing. On scanner it is whatever the
    // scanner window publishes, or none without a host.
    switch (m_screen) {
    case Screen::permissions:
        return std::nullopt;
    case Screen::ready: {
        QPointer<RootView> self(const_cast<RootView *>(this));
        return PXScanCommand{tr("Start Scan"), [self] {
                                 if (self)
                                     self->startScan();
                             },
                             {}};
    }
    case Screen::scanner:
        if (const ScannerHost *host = scannerHost())
            return host->scannerWindow()->scanCommand();
        return std::nullopt;
    }
    return std::nullopt;
}

void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // startUp() runs on the first show only.
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

void RootView::startUp()
{
    // The baseline for applicationStateChanged(), which counts only later changes into the active
    // state.
    m_wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Two re-checks, the window's and the permission screen's, as both begin when the window
    // first shows. A request made while another is running joins it, so each item is asked
    // at most once at a time and neither re-check is left waiting.
    recheckPermissions();
    recheckPermissions();

    // The wait uses the timeout from the dependencies. When it finishes, statusWaitFinished()
    // builds the real permission screen.
    m_statusWait = new PXServiceStatusWait(*m_deps.account, m_deps.statusTimeout, this);
    connect(m_statusWait, &PXServiceStatusWait::finished, this, &RootView::statusWaitFinished);
    m_statusWait->start();
}

void RootView::recheckPermissions()
{
    // No silent re-check happens until permissions have been granted once.
    if (!PXPermissionView::hasGrantedPermissions())
        return;
    PXPermission::Items items = m_deps.permissions->allPermissions();
    // With no items there is nothing to ask, and the pending count is not touched.
    if (items.empty())
        return;
    auto recheck = std::make_shared<PermissionRecheck>();
    recheck->items = std::move(items);
    QPointer<RootView> self(this);
    recheck->done = [self](bool allAuthorized) {
        if (!self)
            return;
        --self->m_pendingRechecks;
        // Only ever forward: a re-check that ends after the user moved on changes nothing.
        if (allAuthorized && self->m_screen == Screen::permissions)
            self->setScreen(Screen::ready, false);
    };
    // Counted before next() runs, so a re-check that completes within this call still decrements a
    // count that was already raised.
    ++m_pendingRechecks;
    recheck->next();
}

void RootView::statusWaitFinished()
{
    m_statusWaitDone = true;
    Q_EMIT statusWaitDoneChanged();
    // Rebuilt only while still on permissions. If a re-check has already moved on to ready, the
    // wait's end changes nothing on screen.
    if (m_screen == Screen::permissions)
        buildPermissionScreen();
    // Nothing on the screen depends on its outcome.
    m_deps.account->verifyAppleCredential({});
}

void RootView::buildPermissionScreen()
{
    if (!m_statusWaitDone) {
        // Only the background, until the service status is known or the wait has timed out.
        showScreenWidget(new PXBackground(PXTheme::accent, this), false);
        return;
    }
    // Each build makes a new view from the registry's current items; showScreenWidget() deletes
    // the screen it replaces.
    auto *view = new PXPermissionView(m_deps.permissions->allPermissions(), {}, this);
    connect(view, &PXPermissionView::doneWithPermissions, this, [this] {
        // Guards against this signal arriving after a re-check has already moved on.
        if (m_screen == Screen::permissions)
            setScreen(Screen::ready, false);
    });
    showScreenWidget(view, false);
}

void RootView::startScan()
{
    // Start Scan works only from the ready screen, whether it comes from the ready view's button
    // or from the scan command.
    if (m_screen == Screen::ready)
        setScreen(Screen::scanner, true);
}

void RootView::setScreen(Screen screen, bool animated)
{
    // Entering the current screen again is ignored, so a second re-check that also succeeds does
    // not rebuild the ready screen.
    if (screen == m_screen)
        return;
    m_screen = screen;
    if (screen == Screen::ready) {
        auto *ready = new PXReadyView(this);
        connect(ready, &PXReadyView::startScanRequested, this, &RootView::startScan);
        connect(ready, &PXReadyView::accountRequested, this, [this] {
            if (m_deps.openSettings)
                m_deps.openSettings();
        });
        showScreenWidget(ready, animated);
    } else if (screen == Screen::scanner) {
        ScannerHost *host = m_deps.scannerFactory(this);
        // The host's scan-command changes are forwarded, so the Scan menu refreshes along with
        // them.
        connect(host, &ScannerHost::scanCommandChanged, this, &RootView::scanCommandChanged);
        showScreenWidget(host, animated);
    }
    qCDebug(lcApp) << "screen" << screen;
    Q_EMIT screenChanged(screen);
    // Every screen change also changes what scanCommand() returns.
    Q_EMIT scanCommandChanged();
}

void RootView::showScreenWidget(QWidget *widget, bool animated)
{
    QPointer<QWidget> old = m_current;
    // A cover is made only for an animated change while the view is visible, and grab() takes the
    // old screen's picture before it is hidden. A cover that is still fading is deleted and
    // replaced.
    if (old && animated && isVisible()) {
        delete m_cover;
        m_cover = new FadeCover(old->grab(), startScanResponse, startScanDampingFraction, this);
    }
    m_current = widget;
    layoutChildren();
    // The new screen is shown before the old one is hidden, and the old one is deleted later, so
    // code still running in it finishes first.
    widget->show();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // layoutChildren() has already raised the cover above the new screen.
    if (m_cover)
        m_cover->show();
    // Applies the notice's disabling and raising to the new screen widget as well.
    updateOverlay();
}

void RootView::applicationStateChanged(Qt::ApplicationState state)
{
    // Ignored before the first show; startUp() sets the baseline.
    if (!m_started)
        return;
    const bool active = state == Qt::ApplicationActive;
    // Each return to active counts; the state the window first appeared in does not.
    if (active && !m_wasActive)
        m_deps.account->refreshOnActivation();
    m_wasActive = active;
}

void RootView::updateOverlay()
{
    const bool required = isUpdateRequired();
    // The notice is created only on a change into required. Further status changes with the same
    // value do nothing here.
    if (required && !m_overlay) {
        m_overlay = new PXUpdateRequiredOverlay(this);
        // Through a QPointer, so the button does nothing once the updater is destroyed.
        QPointer<PXUpdater> updater(m_deps.updater);
        connect(m_overlay, &PXUpdateRequiredOverlay::checkForUpdatesRequested, this, [updater] {
            if (updater)
                updater->checkForUpdates();
        });
        connect(m_overlay, &PXUpdateRequiredOverlay::downloadRequested, this,
                [this] { PXLinks::open(PXLinks::latestDownloadURL(), this); });
        layoutChildren();
        m_overlay->show();
        // Focus goes to Check for Updates only when this window is active, so the notice takes no
        // focus for an inactive window.
        if (isActiveWindow())
            m_overlay->updateButton()->setFocus(Qt::OtherFocusReason);
        Q_EMIT updateRequiredChanged(true);
    } else if (!required && m_overlay) {
        // Hidden now and deleted later. Clearing the pointer makes the checks below see no notice.
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay.clear();
        Q_EMIT updateRequiredChanged(false);
    }
    // The screen keeps running under the notice but takes no input there.
    if (m_current)
        m_current->setEnabled(!m_overlay);
    if (m_overlay)
        m_overlay->raise();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void RootView::layoutChildren()
{
    // Every layer fills the whole view. After the raises below, the stacking is the screen, then
    // the cover, then the notice on top.
    for (QWidget *child : {m_current.data(), m_cover.data(), static_cast<QWidget *>(m_overlay.data())}) {
        if (child)
            child->setGeometry(rect());
    }
    if (m_cover)
        m_cover->raise();
    if (m_overlay)
        m_overlay->raise();
}
