#pragma once

#include "Pexora/ui/PXScannerLinks.h"

#include <QPointer>
#include <QWidget>

class PXPlainButton;
class PXScanner;
class PXScannerDeviceList;
class PXScannerSummaryView;
class PXScannerViewModel;
class PXShareMenu;
class QAction;
class QMenu;
class ScannerRouter;

// A single-column layout of the scanner screen: the device list over the product background, an
// "Options" menu, and the scan summary as an overlay that the status card opens and the summary's
// live-results button closes. No window of the application shows it; it stands beside the scanner
// window as a second layout of the same parts.
class PXScannerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double overlayResponse = 0.35;
    static constexpr double overlayDampingFraction = 1.0;
    static constexpr qreal overlayScale = 1.03;

    PXScannerView(PXScanner &scanner, ScannerRouter &router, QWidget *parent = nullptr);
    ~PXScannerView() override;

    void setLinks(const PXScannerLinks &links);

    PXScannerViewModel &viewModel() const { return *m_viewModel; }
    PXScannerDeviceList *deviceList() const { return m_list; }
    // The overlay's panel while it is shown; null otherwise.
    PXScannerSummaryView *summary() const { return m_summary; }
    bool showsSummaryOverlay() const { return m_showSummaryOverlay; }
    bool didAutoStart() const { return m_didAutoStart; }
    PXPlainButton *optionsButton() const { return m_options; }
    QMenu *optionsMenu() const { return m_menu; }
    PXShareMenu *shareMenu() const { return m_shareMenu; }

    void showSummary();
    void hideSummary();
    void restartScan();
    // The Account entry: asks the screen's owner for the account sheet.
    void requestAccount();
    // The application moved between the foreground and the background.
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setSummaryOverlay(bool shown);
    void updateSummaryState();
    void openLink(const QUrl &url);

    PXScannerViewModel *m_viewModel = nullptr;
    ScannerRouter &m_router;
    PXScannerLinks m_links;
    bool m_didAutoStart = false;
    bool m_showSummaryOverlay = false;
    bool m_shown = false;
    PXScannerDeviceList *m_list = nullptr;
    QPointer<PXScannerSummaryView> m_summary;
    PXPlainButton *m_options = nullptr;
    QMenu *m_menu = nullptr;
    PXShareMenu *m_shareMenu = nullptr;
    QAction *m_support = nullptr;
    QAction *m_learnMore = nullptr;
};
