/*
 * A single-column scanner screen: an options bar over a device list, with the scan summary laid
 * over the list as an overlay. The device list's callback opens the overlay, and the overlay's own
 * callback closes it. While the overlay is up, it is fed from the view model's count and
 * scan-state signals. Non-spontaneous show and hide events start and stop observing presentations.
 * The first such show starts the scan, and any later one only resumes observing. The destructor
 * deletes the list and overlay itself so that they go before the view model.
 */
#include "Pexora/ui/PXScannerView.h"

#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXShareMenu.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXTransition.h"
#include "Pexora/ui/PXWordmark.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int barHeight = 52;

QIcon symbolIcon(const QString &symbol, const QColor &color)
{
    // 36×36 device pixels at ratio 2 give an 18×18 logical icon, the same size as the rect that
    // the symbol is drawn into.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    PXSymbol::draw(p, QRectF(0, 0, 18, 18), symbol, color, 12);
    return QIcon(pixmap);
}

class OptionsBar : public QWidget
{
public:
    explicit OptionsBar(QWidget *parent) : QWidget(parent) { setFixedHeight(barHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The bar's height is barHeight, the same inset that setSummaryOverlay and resizeEvent
        // leave at the top for the overlay.
        p.fillRect(rect(), PXTheme::withOpacity(PXRadarEmblem::backdrop, 0.8));
        p.fillRect(QRectF(0, height() - 1, width(), 1), PXTheme::hairline);
    }
};

} // namespace

PXScannerView::PXScannerView(PXScanner &scanner, ScannerRouter &router, QWidget *parent)
    : QWidget(parent), m_router(router)
{
    // The view model is a child of this, and QObject deletes children in creation order, so it
    // would go before the list; the destructor deletes the screens first for this reason.
    m_viewModel = new PXScannerViewModel(scanner, this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(PXTheme::accent, this);
    root->addWidget(background);
    auto *box = new QVBoxLayout(background);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *bar = new OptionsBar(background);
    auto *barBox = new QHBoxLayout(bar);
    barBox->setContentsMargins(18, 0, 12, 0);
    barBox->addWidget(new PXWordmark(20, bar), 0, Qt::AlignVCenter);
    barBox->addStretch(1);
    m_options = new PXPlainButton(QStringLiteral("Options"), QStringLiteral("ellipsis"), PXPlainButton::Look::toolbar, bar);
    m_options->setIconOnly(true);
    m_options->setToolTip(QStringLiteral("Options"));
    barBox->addWidget(m_options, 0, Qt::AlignVCenter);
    box->addWidget(bar);
    box->addSpacing(10);

    // The list's callback is how the status card opens the summary overlay.
    m_list = new PXScannerDeviceList(*m_viewModel, &m_router, [this] { showSummary(); }, background);
    box->addWidget(m_list, 1);

    m_menu = new QMenu(this);
    m_menu->setStyleSheet(PXShareMenu::menuStyleSheet());
    m_menu->addAction(symbolIcon(QStringLiteral("person.crop.circle"), PXTheme::textSecondary), QStringLiteral("Account"),
                      this, &PXScannerView::requestAccount);
    m_menu->addSeparator();
    m_shareMenu = new PXShareMenu(m_links.appStoreURL, m_menu);
    m_shareMenu->setTitle(QStringLiteral("Share Pexora"));
    m_shareMenu->setIcon(symbolIcon(QStringLiteral("square.and.arrow.up"), PXTheme::textSecondary));
    m_menu->addMenu(m_shareMenu);
    m_support = m_menu->addAction(symbolIcon(QStringLiteral("envelope"), PXTheme::textSecondary),
                                  QStringLiteral("Contact Support"), this, [this] { openLink(m_links.supportMailURL); });
    m_learnMore = m_menu->addAction(symbolIcon(QStringLiteral("book"), PXTheme::textSecondary), QStringLiteral("Learn More"),
                                    this, [this] { openLink(m_links.websiteURL); });
    // Applies the links held at construction, so Contact Support and Learn More start disabled
    // unless their URLs are valid.
    setLinks(m_links);
    m_menu->addSeparator();
    QAction *restart = m_menu->addAction(symbolIcon(QStringLiteral("arrow.clockwise"), PXTheme::red),
                                         QStringLiteral("Restart Scan"), this, &PXScannerView::restartScan);
    restart->setProperty("destructive", true);
    // The x offset lines the menu's right edge up with the button's right edge. For example, a
    // 32-px button and a 220-px menu pop up at x −188, 4 px below the button.
    connect(m_options, &QAbstractButton::clicked, this, [this] {
        m_menu->popup(m_options->mapToGlobal(QPoint(m_options->width() - m_menu->sizeHint().width(), m_options->height() + 4)));
    });

    // The signals sit in two lists because a braced list in a range-for needs elements of one
    // type. Every one of them refreshes the open overlay.
    for (auto signal : {&PXScannerViewModel::isScanningChanged, &PXScannerViewModel::scanIncompleteChanged})
        connect(m_viewModel, signal, this, &PXScannerView::updateSummaryState);
    for (auto signal : {&PXScannerViewModel::camerasCountChanged, &PXScannerViewModel::unknownCountChanged,
                        &PXScannerViewModel::otherCountChanged})
        connect(m_viewModel, signal, this, &PXScannerView::updateSummaryState);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &PXScannerView::applicationStateChanged);
}

PXScannerView::~PXScannerView()
{
    // Stops only if a show was counted, mirroring hideEvent so that a hidden view is not stopped
    // twice.
    if (m_shown) {
        m_viewModel->stopObservingPresentations();
        m_viewModel->stopScan();
    }
    // The screens go before the model they show.
    delete m_summary;
    delete m_list;
}

void PXScannerView::setLinks(const PXScannerLinks &links)
{
    m_links = links;
    m_shareMenu->setLink(links.appStoreURL);
    // An invalid URL disables its entry rather than hiding it, so the menu keeps its layout.
    m_support->setEnabled(links.supportMailURL.isValid());
    m_learnMore->setEnabled(links.websiteURL.isValid());
}

void PXScannerView::showSummary()
{
    setSummaryOverlay(true);
}

void PXScannerView::hideSummary()
{
    setSummaryOverlay(false);
}

void PXScannerView::restartScan()
{
    // If the overlay is already up, this is a no-op and the existing panel follows the scan
    // through updateSummaryState.
    setSummaryOverlay(true);
    m_viewModel->startScan();
}

void PXScannerView::requestAccount()
{
    // Sets the sheet only when it differs, so picking Account again while the sheet is open does
    // not set it a second time.
    if (m_router.sheet() != ScannerSheet::account)
        m_router.setSheet(ScannerSheet::account);
}

void PXScannerView::applicationStateChanged(Qt::ApplicationState state)
{
    // Only the move to the background stops the scan; nothing restarts it on the way back.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        m_viewModel->stopScan();
}

void PXScannerView::openLink(const QUrl &url)
{
    DesktopOpener::openOrSay(url, window());
}

void PXScannerView::setSummaryOverlay(bool shown)
{
    // The same fade-and-scale spec serves both the entrance and the exit.
    const auto spec = PXTransition::fadeScale(overlayScale, overlayResponse, overlayDampingFraction);
    if (shown == m_showSummaryOverlay)
        return;
    m_showSummaryOverlay = shown;
    if (shown) {
        // Built anew each time it shows, as a panel that enters the screen is.
        if (m_summary)
            m_summary->deleteLater();
        // The panel starts from a snapshot of the current counts and scan state. Later changes
        // reach it through updateSummaryState.
        const PXScannerSummaryView::State state{m_viewModel->camerasCount(), m_viewModel->unknownCount(),
                                                m_viewModel->otherCount(), m_viewModel->isScanning(),
                                                m_viewModel->scanIncomplete()};
        // The first callback closes the overlay and the second starts a new scan.
        m_summary = new PXScannerSummaryView(state, [this] { hideSummary(); }, [this] { m_viewModel->startScan(); }, true,
                                             this);
        // Covers everything below the options bar. For example, a 400×800 view places the panel at
        // y 52, 748 px tall.
        m_summary->setGeometry(rect().adjusted(0, barHeight, 0, 0));
        // Hidden and raised first so that the transition starts from hidden and plays above the
        // list.
        m_summary->hide();
        m_summary->raise();
        PXTransition::setShown(m_summary, true, spec);
        return;
    }
    if (!m_summary)
        return;
    // m_summary is cleared at once, so summary() reports null and updateSummaryState stops feeding
    // a panel that is on its way out.
    QPointer<PXScannerSummaryView> leaving = m_summary;
    m_summary = nullptr;
    // Gone once it has left the screen.
    PXTransition::setShown(leaving, false, spec, [leaving] {
        // The guard covers the panel being deleted, for example along with this view, before its
        // exit transition ends.
        if (leaving)
            leaving->deleteLater();
    });
}

void PXScannerView::updateSummaryState()
{
    // When no overlay is open, there is nothing to update; the next overlay takes a fresh
    // snapshot.
    if (m_summary)
        m_summary->setState({m_viewModel->camerasCount(), m_viewModel->unknownCount(), m_viewModel->otherCount(),
                             m_viewModel->isScanning(), m_viewModel->scanIncomplete()});
}

void PXScannerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Window-system shows such as restoring from minimised do not count, and m_shown keeps
    // repeated shows from starting twice.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    if (!m_viewModel->isObservingPresentations())
        m_viewModel->observePresentations();
    // m_didAutoStart is never reset here, so only the first show starts a scan; later shows just
    // resume observing.
    if (!m_didAutoStart) {
        m_didAutoStart = true;
        if (!m_viewModel->isScanning())
            m_viewModel->startScan();
    }
}

void PXScannerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides such as minimising leave the scan running.
    if (event->spontaneous() || !m_shown)
        return;
    m_shown = false;
    m_viewModel->stopObservingPresentations();
    m_viewModel->stopScan();
}

void PXScannerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the overlay matching the view's new size below the bar.
    if (m_summary)
        m_summary->setGeometry(rect().adjusted(0, barHeight, 0, 0));
}
