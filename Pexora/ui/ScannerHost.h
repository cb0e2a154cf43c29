#pragma once

#include "Pexora/ui/PXScannerLinks.h"
#include "Pexora/ui/PXScannerWindow.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class PXScanner;
class ScannerRouter;

// The scanner screen as the application shows it once the user starts a scan: it owns the
// screen's router for as long as it lives, shows the scanner window under it, and presents the
// account sheet whenever the router asks for it. What the screen needs of the application comes
// in through setters: the detail screen, the settings window, the account screen and the links.
class ScannerHost : public QWidget
{
    Q_OBJECT
public:
    using AccountViewFactory = std::function<QWidget *(QWidget *parent)>;

    // With the application's one scanner.
    explicit ScannerHost(QWidget *parent = nullptr);
    ScannerHost(PXScanner &scanner, QWidget *parent = nullptr);
    ~ScannerHost() override;

    ScannerRouter &router() const { return *m_router; }
    PXScannerWindow *scannerWindow() const { return m_window; }

    void setDetailViewFactory(PXScannerWindow::DetailViewFactory factory,
                              PXScannerWindow::DetailItemUpdater updater = {});
    void setOpenSettings(std::function<void()> openSettings);
    // The account screen shown in the account sheet; without one the sheet is empty.
    void setAccountViewFactory(AccountViewFactory factory);
    void setLinks(const PXScannerLinks &links);

    // The sheet presented for the router's request, while there is one.
    QDialog *sheet() const { return m_sheet; }

Q_SIGNALS:
    // The scan command of the window changed: read scannerWindow()->scanCommand().
    void scanCommandChanged();

private:
    void sheetChanged();

    ScannerRouter *m_router = nullptr;
    PXScannerWindow *m_window = nullptr;
    AccountViewFactory m_accountFactory;
    QPointer<QDialog> m_sheet;
};
