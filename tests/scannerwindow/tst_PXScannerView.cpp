/*
 * Tests the scanner screen against a scripted scanner. view() builds fresh probes from the shared
 * scene script, then a scanner, a router and the view; cleanup() tears them down in reverse order
 * and restores the desktop opener's patience. The cases show and hide the view, click its status
 * card and the summary panel's buttons, call requestAccount and restartScan, trigger menu actions
 * against a fake xdg-open, and feed application states. They then check the view model's scan
 * state and id, the router's sheet, and any message box that appears.
 */
#include "PXDesktopOpenerTest.h"
#include "PXScannerScene.h"

#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXScanStatusCard.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXScannerView.h"
#include "Pexora/ui/PXShareMenu.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// The single-column scanner screen: its one automatic scan, the summary overlay, the Options
// menu with the links it opens, and the move to the background.
class tst_PXScannerView : public QObject
{
    Q_OBJECT

    std::shared_ptr<PXScriptedScanProbes> m_probes;
    // These members keep each test's objects alive past the body of the test; view() replaces them
    // and cleanup() releases them.
    PXScanner::Handle m_scanner;
    std::unique_ptr<ScannerRouter> m_router;
    std::unique_ptr<PXScannerView> m_view;

    // Called once per test. It builds a new probe script, a scanner with a 300 ms config, a
    // router, and a 700 by 700 view, and returns the view.
    PXScannerView &view()
    {
        PXScriptedScanProbes::Script script = PXScannerScene::script();
        script.arpFinishedAt.reset(); // the scan runs until it is stopped
        m_probes = std::make_shared<PXScriptedScanProbes>(script);
        m_scanner = PXScanner::create(m_probes, PXScannerScene::config(300ms));
        m_router = std::make_unique<ScannerRouter>();
        // The view is given the scanner and the router, so both are created before it and, in
        // cleanup, reset after it.
        m_view = std::make_unique<PXScannerView>(*m_scanner, *m_router);
        m_view->resize(700, 700);
        return *m_view;
    }

private Q_SLOTS:
    void cleanup()
    {
        // Restores the default patience, which linksSayWhenNothingOpens changes through
        // setPatienceFor, before the objects are released.
        DesktopOpener::setPatience(DesktopOpener::defaultPatience);
        // Released in reverse order of creation: view, router, scanner, then probes.
        m_view.reset();
        m_router.reset();
        m_scanner.reset();
        m_probes.reset();
    }

    void startsOneScanForItsLifetime()
    {
        PXScannerView &v = view();
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Showing the view starts a scan automatically, and hiding it stops the scan and marks it
        // incomplete. Showing it again starts no second scan: didAutoStart stays true and scanning
        // stays off.
        QVERIFY(v.didAutoStart());
        QVERIFY(v.viewModel().isScanning());
        v.hide();
        QVERIFY(!v.viewModel().isScanning());
        QVERIFY(v.viewModel().scanIncomplete());
        v.show();
        QVERIFY(v.didAutoStart());
        QVERIFY(!v.viewModel().isScanning());
    }

    void aRunningScanIsNotStartedAgain()
    {
        PXScannerView &v = view();
        // A scan started before the first show keeps its expected scan id; the automatic start
        // counts as done but starts nothing new.
        v.viewModel().startScan();
        const auto running = v.viewModel().expectedScanID();
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(v.didAutoStart());
        QCOMPARE(v.viewModel().expectedScanID(), running);
    }

    void summaryOverlayComesAndGoes()
    {
        PXScannerView &v = view();
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(!v.showsSummaryOverlay());
        // Clicking the device list's status card opens the summary overlay.
        QTest::mouseClick(v.deviceList()->statusCard(), Qt::LeftButton);
        QVERIFY(v.showsSummaryOverlay());
        // A QPointer becomes null when the panel is deleted, which the last check waits for.
        QPointer<PXScannerSummaryView> panel = v.summary();
        QVERIFY(panel);
        QVERIFY(panel->showsViewDetails());
        // Counts reach the panel as they change.
        QTRY_VERIFY_WITH_TIMEOUT(panel->state().cameras > 0, 5000);
        QCOMPARE(panel->state().cameras, v.viewModel().camerasCount());

        // Its own Scan Again starts a scan and leaves it up.
        v.viewModel().stopScan();
        const auto before = v.viewModel().expectedScanID();
        QTRY_VERIFY(panel->isViewDetailsOffered());
        QTRY_VERIFY(panel->rescanButton()->isVisible());
        panel->rescanButton()->click();
        // The rescan produces a new expected scan id and leaves the overlay up.
        QVERIFY(v.viewModel().expectedScanID() != before);
        QVERIFY(v.showsSummaryOverlay());

        // The live-results button takes it away.
        panel->viewDetailsButton()->click();
        // The overlay flag and the summary pointer clear at once, while the panel object itself
        // must be deleted within 3 s.
        QVERIFY(!v.showsSummaryOverlay());
        QVERIFY(!v.summary());
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 3000);
    }

    void restartScanKeepsTheSummaryUp()
    {
        PXScannerView &v = view();
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.showSummary();
        PXScannerSummaryView *panel = v.summary();
        const auto before = v.viewModel().expectedScanID();
        // restartScan keeps the same summary panel, compared by pointer, and starts a running scan
        // with a new id.
        v.restartScan();
        QVERIFY(v.showsSummaryOverlay());
        QCOMPARE(v.summary(), panel);
        QVERIFY(v.viewModel().expectedScanID() != before);
        QVERIFY(v.viewModel().isScanning());
    }

    void accountIsRequestedOnce()
    {
        PXScannerView &v = view();
        QSignalSpy sheet(m_router.get(), &ScannerRouter::sheetChanged);
        // Two requests emit sheetChanged only once and leave the account sheet set.
        v.requestAccount();
        v.requestAccount();
        QCOMPARE(sheet.size(), 1);
        QCOMPARE(m_router->sheet(), std::optional<ScannerSheet>(ScannerSheet::account));
        QStringList entries;
        for (QAction *a : v.optionsMenu()->actions())
            entries.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(entries, (QStringList{QStringLiteral("Account"), QStringLiteral("-"), QStringLiteral("Share Pexora"),
                                       QStringLiteral("Contact Support"), QStringLiteral("Learn More"), QStringLiteral("-"),
                                       QStringLiteral("Restart Scan")}));
    }

    // The menu's links go to xdg-open, and its exit status decides: a program took the link and
    // nothing more shows; nothing did (3) and the screen says so, as the Help menu does.
    void linksSayWhenNothingOpens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        // The expected share link is built by PXShareMenu::mailDraftURL from the app link and
        // fully encoded, which is the form it must have when it reaches xdg-open.
        const QString share = PXShareMenu::mailDraftURL(QUrl(QStringLiteral("https://apps.vornel.test/pexora")))
                                  .toString(QUrl::FullyEncoded);
        const QString support = QStringLiteral("mailto:help@vornel.test");
        const QString website = QStringLiteral("https://vornel.test/pexora");
        const QString mail = QStringLiteral("No program on this computer opens mail links.");
        const QString web = QStringLiteral("No program on this computer opens web links.");
        // Exit status 0 expects no message, and status 3 expects a message naming the kind of
        // program missing. The support and learn-more items add the address after a blank line;
        // the share item does not.
        QTest::newRow("share, opened") << "Email Link\u2026" << 0 << share << QString();
        QTest::newRow("share, no program") << "Email Link\u2026" << 3 << share << mail;
        QTest::newRow("support, opened") << "Contact Support" << 0 << support << QString();
        QTest::newRow("support, no program") << "Contact Support" << 3 << support
                                             << mail + QStringLiteral("\n\nAddress: help@vornel.test");
        QTest::newRow("learn more, opened") << "Learn More" << 0 << website << QString();
        QTest::newRow("learn more, no program") << "Learn More" << 3 << website
                                                << web + QStringLiteral("\n\nAddress: ") + website;
    }
    void linksSayWhenNothingOpens()
    {
        QFETCH(QString, item);
        QFETCH(int, exitStatus);
        QFETCH(QString, link);
        QFETCH(QString, message);
        // The fake xdg-open answers with the row's exit status and records each link it receives;
        // the patience is set for that status before the view is built.
        PXFakeXdgOpen xdgOpen(exitStatus);
        QVERIFY(xdgOpen.isReady());
        PXDesktopOpenerTest::setPatienceFor(exitStatus);
        PXScannerView &v = view();
        // The three links passed here are what the menu items open, and the expected links are
        // derived from them.
        v.setLinks({QUrl(QStringLiteral("https://apps.vornel.test/pexora")), QUrl(QStringLiteral("https://vornel.test/pexora")),
                    QUrl(QStringLiteral("mailto:help@vornel.test"))});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Another window is active by the time the answer comes; the message still shows over
        // the view.
        QWidget active;
        QVERIFY(PXDesktopOpenerTest::showActive(active));
        QAction *action = nullptr;
        // Both the options menu and the share menu are searched, because the share item's text is
        // looked for in both; the last match wins.
        for (QAction *a : v.optionsMenu()->actions() + v.shareMenu()->actions()) {
            if (a->text() == item)
                action = a;
        }
        QVERIFY(action);
        QElapsedTimer clock;
        clock.start();
        action->trigger();
        // Waits for the opener's answer, timed from just before the trigger, then checks that
        // exactly one link was passed.
        QVERIFY(PXDesktopOpenerTest::waitForAnswer(exitStatus, clock));
        QCOMPARE(xdgOpen.links(), QStringList{link});
        QMessageBox *box = PXDesktopOpenerTest::notOpenedMessage();
        // A box must exist exactly when a message is expected. It must use plain text and be
        // parented to the view even though another window is active.
        QCOMPARE(box != nullptr, !message.isEmpty());
        if (box) {
            QCOMPARE(box->text(), message);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->parentWidget(), &v);
            box->close();
        }
    }

    void onlyTheBackgroundStopsTheScan()
    {
        PXScannerView &v = view();
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Going inactive and back to active leaves the scan running. Only ApplicationHidden stops
        // it, marking it incomplete, and a later return to active does not restart it.
        v.applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(v.viewModel().isScanning());
        v.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(v.viewModel().isScanning());
        v.applicationStateChanged(Qt::ApplicationHidden);
        QVERIFY(!v.viewModel().isScanning());
        QVERIFY(v.viewModel().scanIncomplete());
        v.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!v.viewModel().isScanning());
    }
};

QTEST_MAIN(tst_PXScannerView)
#include "tst_PXScannerView.moc"
