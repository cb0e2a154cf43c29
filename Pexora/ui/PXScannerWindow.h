#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/ui/PXScanCommand.h"
#include "Pexora/ui/PXScannerLinks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PXPlainButton;
class PXScanner;
class PXScannerDelegate;
class PXScannerDeviceList;
class PXScannerSummaryView;
class PXScannerViewModel;
class PXShareMenu;
class QSplitter;
class QStackedWidget;
class ScannerRouter;

// The scanner window: a split view with the live device list in the sidebar and, in the detail
// column, the selected device's detail screen or the scan summary, under a toolbar with the title
// "Devices" (the device's name while one is open), a subtitle that sums the scan up, and Scan
// Again, Share and Account. It owns the scan view model; it starts a scan each time it is shown
// while none runs, stops it when it is hidden, moves the selection with the arrow keys, and
// publishes its scan command for the menus.
class PXScannerWindow : public QWidget
{
    Q_OBJECT
public:
    // Builds the detail screen of one device; the window gives it the scanner as its delegate.
    using DetailViewFactory =
        std::function<QWidget *(const PXScannerItemPtr &item, PXScannerDelegate *delegate, QWidget *parent)>;
    // Hands a detail screen a newer value of the device it shows (same identifier).
    using DetailItemUpdater = std::function<void(QWidget *detailView, const PXScannerItemPtr &item)>;

    static constexpr int sidebarMinWidth = 320;
    static constexpr int sidebarIdealWidth = 380;
    static constexpr int sidebarMaxWidth = 480;
    static constexpr int toolbarHeight = 52;
    // Below this toolbar width Scan Again shows only its symbol.
    static constexpr int compactToolbarWidth = 560;

    PXScannerWindow(PXScanner &scanner, ScannerRouter &router, QWidget *parent = nullptr);
    ~PXScannerWindow() override;

    // Without a factory the column shows a plain panel of the device's facts.
    void setDetailViewFactory(DetailViewFactory factory, DetailItemUpdater updater = {});
    // Opens the application's settings window (Account). Without one, an empty settings window.
    void setOpenSettings(std::function<void()> openSettings);
    void setLinks(const PXScannerLinks &links);

    PXScannerViewModel &viewModel() const { return *m_viewModel; }
    ScannerRouter &router() const { return m_router; }

    static QString title();
    // The toolbar's title: the shown device's name (its screen's window title) while a device
    // is open, else title().
    QString shownTitle() const;
    QString subtitle() const;
    // "Scanning the network…" while scanning; otherwise the counts ("1 camera · 0 possible ·
    // 2 other devices") and, for an incomplete scan, "Scan incomplete".
    static QString subtitleText(qint64 cameras, qint64 possible, qint64 other, bool isScanning, bool scanIncomplete);

    // "Scan Again" that rescans; "Show Summary" only while a device is selected.
    PXScanCommand scanCommand() const;

    // The window's actions.
    void rescan();
    void showSummary();
    // Moves the selection among the selectable rows; false when there is none to move to.
    bool moveSelection(int step);
    // Back to the summary; false when nothing was selected.
    bool clearSelection();

    bool didAutoStart() const { return m_didAutoStart; }
    // The detail column shows a device (true) or the summary (false).
    bool isShowingDetail() const;

    PXScannerDeviceList *deviceList() const { return m_list; }
    PXScannerSummaryView *summary() const { return m_summary; }
    QWidget *detailView() const { return m_detail; }
    QSplitter *splitter() const { return m_splitter; }
    QWidget *sidebar() const { return m_sidebar; }
    PXPlainButton *scanAgainButton() const { return m_scanAgain; }
    PXPlainButton *shareButton() const { return m_share; }
    PXPlainButton *accountButton() const { return m_account; }
    PXShareMenu *shareMenu() const { return m_shareMenu; }

Q_SIGNALS:
    void subtitleChanged(const QString &subtitle);
    // The scan command changed: read scanCommand().
    void scanCommandChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildDetailColumn();
    QWidget *buildToolbar(QWidget *parent);
    void appeared();
    void disappeared();
    void updateDetailColumn();
    void updateSubtitle();
    void updateTitle();
    void updateSummary();
    void selectionChanged();
    void openSettings();

    PXScanner &m_scanner;
    ScannerRouter &m_router;
    PXScannerViewModel *m_viewModel = nullptr;
    DetailViewFactory m_detailFactory;
    DetailItemUpdater m_detailUpdater;
    std::function<void()> m_openSettings;
    PXScannerLinks m_links;
    bool m_didAutoStart = false;
    bool m_shown = false;
    bool m_hadSelection = false;

    QSplitter *m_splitter = nullptr;
    QWidget *m_sidebar = nullptr;
    PXScannerDeviceList *m_list = nullptr;
    QStackedWidget *m_content = nullptr;
    PXScannerSummaryView *m_summary = nullptr;
    QPointer<QWidget> m_detail;
    QString m_detailID;
    PXScannerItemPtr m_detailItem;
    QWidget *m_title = nullptr;
    QWidget *m_toolbar = nullptr;
    QString m_subtitle;
    PXPlainButton *m_scanAgain = nullptr;
    PXPlainButton *m_share = nullptr;
    PXPlainButton *m_account = nullptr;
    PXShareMenu *m_shareMenu = nullptr;
    QPointer<QWidget> m_fallbackSettings;
};
