/*
 * Tests the scanner window over the real scanner and probes against a lab of real peers, and is
 * skipped when the lab is unavailable. initTestCase sets up the lab once. The single test builds a
 * ScannerHost whose detail screens are PXScannerDetailView, waits out a whole scan, and checks the
 * counts, summary, subtitle and the RTSP camera's detail screen. It then uses Escape and the scan
 * command. cleanupTestCase tears down the host, then the scanner, then the lab.
 */
#include "Pexora/detail/PXPortScan.h"
#include "Pexora/detail/PXScannerDetailModel.h"
#include "Pexora/detail/PXScannerDetailView.h"
#include "Pexora/engine/PXRealScanProbes.h"
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXScanStatusCard.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXScannerWindow.h"
#include "Pexora/ui/ScannerHost.h"
#include "Pexora/ui/ScannerRouter.h"

#include "PXEventWait.h"
#include "PXLabRequired.h"
#include "PXScanLab.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The scanner window over the real scanner and probes, against the lab of real peers: the list,
// the summary and the detail screen as a user sees them after a whole scan.
class tst_ScannerHostLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Skips the whole class with the lab's reason when it is unavailable; otherwise the lab's
    // setUp must succeed.
    void initTestCase();
    void cleanupTestCase();

    void wholeScanFillsTheWindow();

private:
    // The row whose device answers at `address`.
    QString rowFor(const QString &address) const;
    // Each row's addresses and verdict, for a failure message.
    QString verdicts() const;

    std::unique_ptr<PXScanLab> m_lab;
    PXScanner::Handle m_scanner;
    std::unique_ptr<ScannerHost> m_host;
};

void tst_ScannerHostLab::initTestCase()
{
    if (const QString why = PXScanLab::unavailableReason(); !why.isEmpty())
        PX_LAB_UNAVAILABLE(why);
    m_lab = std::make_unique<PXScanLab>();
    QVERIFY2(m_lab->setUp(), qPrintable(m_lab->errorString()));
}

void tst_ScannerHostLab::cleanupTestCase()
{
    // Torn down in reverse order: the host refers to the scanner, and the scan ran against the
    // lab.
    m_host.reset();
    m_scanner.reset();
    m_lab.reset();
}

// For each row in list order that still has an item, gives its addresses joined by "/" and its raw
// classification. The rows are prefixed by the camera count, for the failure message when that
// count is wrong.
QString tst_ScannerHostLab::verdicts() const
{
    const PXScannerViewModel &model = m_host->scannerWindow()->viewModel();
    QStringList rows;
    for (const QString &id : m_host->scannerWindow()->deviceList()->rowOrder()) {
        if (const PXScannerItemPtr item = model.item(id))
            rows.append(item->addrs().join(QLatin1Char('/')) + QLatin1Char(' ')
                        + PXDeviceClassifications::rawValue(item->classification()));
    }
    return QStringLiteral("%1 cameras: ").arg(model.camerasCount()) + rows.join(QStringLiteral("; "));
}

// Returns the first row, in list order, whose item lists the address, or an empty string when none
// does.
QString tst_ScannerHostLab::rowFor(const QString &address) const
{
    const PXScannerViewModel &model = m_host->scannerWindow()->viewModel();
    for (const QString &id : m_host->scannerWindow()->deviceList()->rowOrder()) {
        if (const PXScannerItemPtr item = model.item(id); item && item->addrs().contains(address))
            return id;
    }
    return QString();
}

void tst_ScannerHostLab::wholeScanFillsTheWindow()
{
    // Unlike the scripted tests, no scene config is passed, so the scanner uses its own defaults.
    m_scanner = PXScanner::create(std::make_shared<PXRealScanProbes>());
    m_host = std::make_unique<ScannerHost>(*m_scanner);
    m_host->setDetailViewFactory(
        [](const PXScannerItemPtr &item, PXScannerDelegate *delegate, QWidget *parent) -> QWidget * {
            return new PXScannerDetailView(item, delegate, parent);
        },
        [](QWidget *view, const PXScannerItemPtr &item) { static_cast<PXScannerDetailView *>(view)->setItem(item); });
    m_host->resize(1120, 780);
    m_host->show();
    PXScannerWindow *window = m_host->scannerWindow();
    PXScannerViewModel &model = window->viewModel();

    // The window starts the scan by itself and streams rows while it runs.
    QVERIFY(PXEventWait::until([&] { return model.isScanning(); }, 3000));
    QCOMPARE(window->subtitle(), QStringLiteral("Scanning the network…"));
    QVERIFY(PXEventWait::until([&] { return !window->deviceList()->rowOrder().isEmpty(); }, 8000));
    QVERIFY(model.isScanning());
    QVERIFY(PXEventWait::until([&] { return !model.isScanning(); }, 20000));

    // Every host of the lab, judged as the scanner judged it.
    QCOMPARE(window->deviceList()->rowOrder().size(), 10);
    QVERIFY2(model.camerasCount() == 4, qPrintable(verdicts()));
    QCOMPARE(model.unknownCount(), 0);
    QCOMPARE(model.otherCount(), 6);
    QVERIFY(!model.scanIncomplete());
    QCOMPARE(window->subtitle(), QStringLiteral("4 cameras · 0 possible · 6 other devices"));
    QVERIFY(!window->isShowingDetail());
    QCOMPARE(PXScannerSummaryView::verdict(window->summary()->state()), PXScannerSummaryView::Verdict::found);
    QCOMPARE(PXScannerSummaryView::title(window->summary()->state()), QStringLiteral("Camera Evidence Found"));

    // The RTSP camera: its row opens its detail screen, which finds the stream's port open.
    const QString camera = rowFor(QStringLiteral("10.77.0.10"));
    QVERIFY(!camera.isEmpty());
    QCOMPARE(model.item(camera)->classification(), PXDeviceClassification::confirmedCamera);
    QVERIFY(window->deviceList()->cardFor(camera));
    window->deviceList()->openRow(camera);
    QVERIFY(window->isShowingDetail());
    // Opening the row also selects it in the list.
    QCOMPARE(window->deviceList()->selection(), std::optional<QString>(camera));
    QVERIFY(window->scanCommand().showSummary);
    auto *detail = qobject_cast<PXScannerDetailView *>(window->detailView());
    QVERIFY(detail);
    QVERIFY(detail->item()->addrs().contains(QStringLiteral("10.77.0.10")));
    PXPortScan *ports = detail->model()->ports();
    // Checks whether the detail screen's own port scan has found 554 open so far; polled below.
    auto has554 = [&] {
        for (const OpenPort &p : ports->openPorts()) {
            if (p.port == 554)
                return true;
        }
        return false;
    };
    QVERIFY(PXEventWait::until(has554, 15000));

    // Only when PX_SHOT_DIR is set, a screenshot of the host is saved there.
    if (const QByteArray dir = qgetenv("PX_SHOT_DIR"); !dir.isEmpty()) {
        PXEventWait::turn(800); // the cards settle
        QVERIFY(m_host->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("scanner-lab.png"))));
    }

    // Escape in the list goes back to the summary; Scan Again starts afresh with nothing selected.
    QTest::keyClick(window->deviceList(), Qt::Key_Escape);
    QVERIFY(!window->isShowingDetail());
    QVERIFY(!window->scanCommand().showSummary);
    window->deviceList()->openRow(camera);
    QVERIFY(window->isShowingDetail());
    window->scanCommand().perform();
    QVERIFY(!window->isShowingDetail());
    QVERIFY(PXEventWait::until([&] { return model.isScanning(); }, 3000));
    QCOMPARE(window->subtitle(), QStringLiteral("Scanning the network…"));
    // Stops the second scan so the test does not wait for it to run to its end.
    m_scanner->stopScan(true);
    QVERIFY(PXEventWait::until([&] { return !model.isScanning(); }, 5000));
}

QTEST_MAIN(tst_ScannerHostLab)
#include "tst_ScannerHostLab.moc"
