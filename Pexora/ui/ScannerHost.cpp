/*
 * Puts the scanner window in a zero-margin layout and turns the router's sheet requests into a
 * window-modal account dialog. The router is built before the window because the window is
 * constructed against it. The window's scan command signal is forwarded as the host's own.
 * sheetChanged opens at most one dialog while the router asks for the account sheet and closes it
 * otherwise. The dialog clears the router's request when it finishes or is destroyed, so the
 * request and the dialog stay in step in both directions.
 */
#include "Pexora/ui/ScannerHost.h"

#include "Pexora/engine/PXScanner.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QDialog>
#include <QVBoxLayout>

ScannerHost::ScannerHost(QWidget *parent) : ScannerHost(PXScanner::shared(), parent) {}

ScannerHost::ScannerHost(PXScanner &scanner, QWidget *parent) : QWidget(parent)
{
    // A QObject child of the host, so it is deleted with the host; the window below keeps a
    // reference to it.
    m_router = new ScannerRouter(this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_window = new PXScannerWindow(scanner, *m_router, this);
    box->addWidget(m_window);
    connect(m_window, &PXScannerWindow::scanCommandChanged, this, &ScannerHost::scanCommandChanged);
    connect(m_router, &ScannerRouter::sheetChanged, this, &ScannerHost::sheetChanged);
}

ScannerHost::~ScannerHost()
{
    // m_sheet is a QPointer and becomes null once the dialog has deleted itself on close, so only
    // a sheet that is still open is deleted here.
    if (m_sheet)
        delete m_sheet;
}

void ScannerHost::setDetailViewFactory(PXScannerWindow::DetailViewFactory factory,
                                       PXScannerWindow::DetailItemUpdater updater)
{
    m_window->setDetailViewFactory(std::move(factory), std::move(updater));
}

void ScannerHost::setOpenSettings(std::function<void()> openSettings)
{
    m_window->setOpenSettings(std::move(openSettings));
}

void ScannerHost::setAccountViewFactory(AccountViewFactory factory)
{
    m_accountFactory = std::move(factory);
}

void ScannerHost::setLinks(const PXScannerLinks &links)
{
    m_window->setLinks(links);
}

void ScannerHost::sheetChanged()
{
    // Any request other than the account sheet, including no request at all, closes a dialog that
    // is open.
    const bool wanted = m_router->sheet() == ScannerSheet::account;
    if (!wanted) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    // A sheet that is already open is kept, so repeated requests never stack dialogs.
    if (m_sheet)
        return;
    auto *sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Account"));
    sheet->setObjectName(ScannerSheets::identifier(ScannerSheet::account));
    auto *box = new QVBoxLayout(sheet);
    box->setContentsMargins(0, 0, 0, 0);
    // With no factory, or one that returns null, a plain accent background fills the sheet.
    QWidget *content = m_accountFactory ? m_accountFactory(sheet) : nullptr;
    if (!content)
        content = new PXBackground(PXTheme::accent, sheet);
    box->addWidget(content);
    sheet->resize(560, 620);
    // However the sheet goes, the request goes with it.
    connect(sheet, &QDialog::finished, this, [this] { m_router->setSheet(std::nullopt); });
    connect(sheet, &QObject::destroyed, this, [this] {
        if (m_router)
            m_router->setSheet(std::nullopt);
    });
    // Because of WA_DeleteOnClose and the QPointer, m_sheet is null again after a close, and the
    // next request opens a fresh dialog.
    m_sheet = sheet;
    sheet->open();
}
