/*
 * Tests the scan summary panel in two ways. First, its static rule functions map a State to a
 * verdict, texts, symbols and tints; a State holds camera, possible and other counts plus scanning
 * and incomplete flags. Second, a constructed panel must show those same results in its labels,
 * radar and note. Other cases drive a shown panel through setState and the event loop to check
 * timing: the feedbackRequested signal at a scan's end, the delayed reveal of the live-results
 * button while counts change, its immediate offer after a scan has ended, and the rescan button.
 * The constructor takes the state, a view-details callback, a rescan callback and a flag that,
 * when false, keeps the view-details button from being offered.
 */
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXTransition.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using State = PXScannerSummaryView::State;
using Verdict = PXScannerSummaryView::Verdict;
using Feedback = PXScannerSummaryView::Feedback;

// Registers State with Qt's meta-type system so it can serve as a QTest data column and a QFETCH
// type.
Q_DECLARE_METATYPE(State)

namespace {

// The subtitle expected whenever a scan is running, whatever the counts; the two notes below
// appear only after a scan has ended.
const QString scanningSubtitle = QStringLiteral("Probing devices on this network for camera signatures\u2026");
const QString incompleteNote = QStringLiteral(
    "The scan could not verify full network visibility. Guest isolation or network settings can hide devices.");
const QString completeNote = QStringLiteral("A network scan can miss powered-off, isolated, or cloud-only cameras. It "
                                            "cannot determine whether a camera is hidden or authorized.");

// Brace initialisation fills State's fields in declaration order, so the table rows read as
// state(cameras, possible, other, scanning, incomplete).
State state(qint64 cameras, qint64 possible, qint64 other, bool scanning, bool incomplete)
{
    return {cameras, possible, other, scanning, incomplete};
}

} // namespace

// The panel's verdicts and texts, the reveal of its live-results button, and its feedback.
class tst_PXScannerSummaryView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the default locale so that the tile number 1234 formats as "1,234" on any machine
    // running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void verdictTable_data()
    {
        QTest::addColumn<State>("input");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("emblem");
        QTest::addColumn<QString>("radarLabel");
        QTest::addColumn<QColor>("verdictTint");
        QTest::addColumn<QColor>("panelTint");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("status");

        // While scanning with no cameras, the verdict is clear and the incomplete flag is ignored.
        // The status reads Live Scan, there is no note, and the panel uses the accent tint instead
        // of the green verdict tint.
        QTest::newRow("scanning, nothing yet, flagged incomplete")
            << state(0, 0, 0, true, true) << Verdict::clear << "Scanning for Camera Evidence" << scanningSubtitle
            << "checkmark.shield.fill" << "Scanning in progress" << PXTheme::green << PXTheme::accent << QString()
            << "Live Scan";
        // After the scan ends, zero counts with the incomplete flag set give the incomplete
        // verdict, shown in orange.
        QTest::newRow("ended with nothing, incomplete")
            << state(0, 0, 0, false, true) << Verdict::incomplete << "Scan Incomplete"
            << "Pexora found no camera evidence, but the scan was incomplete." << "wifi.exclamationmark"
            << "Scan Incomplete" << PXTheme::orange << PXTheme::orange << incompleteNote << "Scan Incomplete";
        // Other devices, 5 here, never change the verdict; only the camera and possible counts do.
        QTest::newRow("ended with nothing, complete")
            << state(0, 0, 5, false, false) << Verdict::clear << "No Camera Evidence Found"
            << "Pexora found no camera evidence on the visible network." << "checkmark.shield.fill"
            << "No Camera Evidence Found" << PXTheme::green << PXTheme::green << completeNote << "Scan Complete";
        // Cameras outrank the incomplete flag for the verdict, yet the note and the status still
        // report the scan as incomplete.
        QTest::newRow("two cameras, incomplete")
            << state(2, 0, 0, false, true) << Verdict::found << "Camera Evidence Found"
            << "Strong camera evidence on 2 devices. Review each one to decide whether it belongs here."
            << "exclamationmark.shield.fill" << "Camera Evidence Found" << PXTheme::red << PXTheme::red << incompleteNote
            << "Scan Incomplete";
        // Cameras take precedence over possible devices: 1 camera and 4 possible give found. The
        // subtitle counts only the camera and uses the singular "device".
        QTest::newRow("one camera")
            << state(1, 4, 9, false, false) << Verdict::found << "Camera Evidence Found"
            << "Strong camera evidence on 1 device. Review each one to decide whether it belongs here."
            << "exclamationmark.shield.fill" << "Camera Evidence Found" << PXTheme::red << PXTheme::red << completeNote
            << "Scan Complete";
        // One possible device gives the singular "device"; the next row checks the plural for 2.
        QTest::newRow("one possible")
            << state(0, 1, 3, false, false) << Verdict::possible << "Possible Camera Evidence"
            << "Possible camera evidence on 1 device. Review the results to learn more." << "exclamationmark.triangle.fill"
            << "Possible Camera Evidence" << PXTheme::orange << PXTheme::orange << completeNote << "Scan Complete";
        QTest::newRow("two possible")
            << state(0, 2, 0, false, false) << Verdict::possible << "Possible Camera Evidence"
            << "Possible camera evidence on 2 devices. Review the results to learn more."
            << "exclamationmark.triangle.fill" << "Possible Camera Evidence" << PXTheme::orange << PXTheme::orange
            << completeNote << "Scan Complete";
        // A camera found during a scan gives the title "Detected" rather than "Found". Unlike the
        // clear scanning row, the panel tint follows the red verdict.
        QTest::newRow("camera while scanning")
            << state(1, 0, 0, true, false) << Verdict::found << "Camera Evidence Detected" << scanningSubtitle
            << "exclamationmark.shield.fill" << "Scanning in progress" << PXTheme::red << PXTheme::red << QString()
            << "Live Scan";
        QTest::newRow("possible while scanning")
            << state(0, 3, 0, true, false) << Verdict::possible << "Possible Camera Evidence" << scanningSubtitle
            << "exclamationmark.triangle.fill" << "Scanning in progress" << PXTheme::orange << PXTheme::orange << QString()
            << "Live Scan";
    }

    void verdictTable()
    {
        QFETCH(State, input);
        QFETCH(Verdict, verdict);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, emblem);
        QFETCH(QString, radarLabel);
        QFETCH(QColor, verdictTint);
        QFETCH(QColor, panelTint);
        QFETCH(QString, note);
        QFETCH(QString, status);
        QCOMPARE(PXScannerSummaryView::verdict(input), verdict);
        QCOMPARE(PXScannerSummaryView::title(input), title);
        QCOMPARE(PXScannerSummaryView::subtitle(input), subtitle);
        QCOMPARE(PXScannerSummaryView::emblemSymbol(verdict), emblem);
        QCOMPARE(PXScannerSummaryView::statusLabel(input), radarLabel);
        QCOMPARE(PXScannerSummaryView::verdictTint(verdict), verdictTint);
        QCOMPARE(PXScannerSummaryView::panelTint(input), panelTint);
        // An absent note and an expected empty string are treated as the same, which is how the
        // scanning rows expect no note.
        QCOMPARE(PXScannerSummaryView::limitationNote(input).value_or(QString()), note);
        QCOMPARE(PXScannerSummaryView::statusText(input), status);

        // The panel shows what the rules say.
        PXScannerSummaryView panel(input, {}, {}, true);
        QCOMPARE(panel.titleLabel()->text(), title);
        QCOMPARE(panel.subtitleLabel()->text(), subtitle);
        QCOMPARE(panel.statusLabelWidget()->text(), status);
        // While scanning, the radar ignores the verdict: it stays in scanning mode with the accent
        // tint even when a camera was found. It uses the verdict tint only after the scan has
        // ended.
        QCOMPARE(panel.radar()->mode(), input.isScanning ? PXRadarView::Mode::scanning : PXRadarView::Mode::complete);
        QCOMPARE(panel.radar()->tint(), input.isScanning ? PXTheme::accent : verdictTint);
        // The note label must be hidden exactly when the expected note is empty.
        QCOMPARE(panel.noteLabel()->isHidden(), note.isEmpty());
    }

    void tiles_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lit");
        // Zero is the only unlit case: tertiary text colour and no card tint. Any positive count
        // lights the tile in white with a tint.
        QTest::newRow("zero") << qint64(0) << "0" << false;
        QTest::newRow("one") << qint64(1) << "1" << true;
        QTest::newRow("grouped") << qint64(1234) << "1,234" << true;
    }

    void tiles()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QFETCH(bool, lit);
        QCOMPARE(PXScannerSummaryView::tileValueText(value), text);
        QCOMPARE(PXScannerSummaryView::tileValueColor(value), lit ? PXTheme::white : PXTheme::textTertiary);
        QCOMPARE(PXScannerSummaryView::tileCardTint(value, PXTheme::red).has_value(), lit);
        // The value goes in as the cameras count, and the first tile must carry it in its "value"
        // property.
        PXScannerSummaryView panel(state(value, 0, 0, false, false), {}, {}, false);
        QCOMPARE(panel.tiles().value(0)->property("value").toLongLong(), value);
    }

    void endOfScanAsksForFeedbackOnce()
    {
        // The panel is shown and exposed before the spy is attached, so only the transitions made
        // by setState below are counted.
        PXScannerSummaryView panel(state(0, 0, 0, true, false), {}, {}, false);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QSignalSpy feedback(&panel, &PXScannerSummaryView::feedbackRequested);
        // Finding a camera during a scan emits nothing; only the move from scanning to ended does.
        panel.setState(state(1, 0, 0, true, false));
        QCOMPARE(feedback.size(), 0);
        panel.setState(state(1, 0, 0, false, false));
        // An end with one camera asks for warning feedback.
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback.at(0).at(0).value<Feedback>(), Feedback::warning);
        panel.setState(state(0, 0, 0, true, false));
        panel.setState(state(0, 0, 0, false, true));
        // A second scan that ends with no evidence, even an incomplete one, asks for success; the
        // count is now 2, one per ended scan.
        QCOMPARE(feedback.size(), 2);
        QCOMPARE(feedback.at(1).at(0).value<Feedback>(), Feedback::success);
    }

    void liveResultsButtonWaitsForStillCounts()
    {
        // Counts that keep changing for longer than the reveal delay keep the button back. A step
        // that itself outlasted the delay (a busy machine) proves nothing, so that round is made
        // again; a button that comes sooner after a change than the delay is a fault at once.
        constexpr int delay = 1000;
        // With a delay of 1000, coarseMargin is 100 ms, so a reveal less than 900 ms after the
        // last change fails the test.
        constexpr int coarseMargin = delay / 10; // a coarse timer may fire 5 % early
        for (int round = 0; round < 3; ++round) {
            PXScannerSummaryView panel(state(0, 0, 0, true, false), {}, {}, true);
            panel.setRevealDelay(delay);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            QVERIFY(panel.isRevealTimerRunning());
            QElapsedTimer sinceChange;
            sinceChange.start();
            bool outlasted = false;
            // Up to 12 steps of 100 ms each change the count and restart the clock, keeping counts
            // moving for about 1.2 s, longer than the delay. A button that is correctly held back
            // should therefore not appear inside this loop unless a step ran late.
            for (int i = 1; i <= 12 && !outlasted; ++i) {
                QTest::qWait(100);
                if (panel.isViewDetailsOffered()) {
                    QVERIFY2(sinceChange.elapsed() >= delay - coarseMargin, qPrintable(QString::number(sinceChange.elapsed())));
                    outlasted = true;
                    break;
                }
                // Changing only the other-device count is enough to count as a change and restart
                // the reveal wait.
                panel.setState(state(0, 0, i, true, false));
                sinceChange.restart();
                // Checked right after the change, so the state update itself must not offer the
                // button.
                QVERIFY(!panel.isViewDetailsOffered());
            }
            // A round in which the button appeared inside the loop is repeated with a fresh panel,
            // at most three rounds in all.
            if (outlasted)
                continue;
            // Once the counts stop changing, the button must appear within 10 s, labelled for the
            // live list.
            QTRY_VERIFY_WITH_TIMEOUT(panel.isViewDetailsOffered(), 10000);
            QVERIFY(panel.detailsButtonVisible());
            QCOMPARE(panel.viewDetailsButton()->text(), QStringLiteral("View Live Results"));
            // Being offered is not enough; the button's container must also finish its show
            // transition.
            QTRY_VERIFY(PXTransition::isShown(panel.viewDetailsButton()->parentWidget()));
            return;
        }
        QFAIL("each round's steps outlasted the reveal delay: the machine was too busy to tell");
    }

    void liveResultsButtonStaysOnceAScanEnded()
    {
        bool viewed = false;
        bool rescanned = false;
        PXScannerSummaryView panel(state(0, 0, 0, true, false), [&] { viewed = true; }, [&] { rescanned = true; }, true);
        // A 60 s delay cannot elapse during this test, so any offer seen below comes from the scan
        // ending, not from the timer.
        panel.setRevealDelay(60000);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.isViewDetailsOffered());
        // Ending the scan offers the button at once and stops the reveal timer, and the label
        // drops "Live".
        panel.setState(state(0, 0, 2, false, false));
        QVERIFY(panel.isViewDetailsOffered());
        QVERIFY(!panel.isRevealTimerRunning());
        QCOMPARE(panel.viewDetailsButton()->text(), QStringLiteral("View Results"));
        // The next scan offers the live list at once.
        panel.setState(state(0, 0, 0, true, false));
        QVERIFY(panel.isViewDetailsOffered());
        QCOMPARE(panel.viewDetailsButton()->text(), QStringLiteral("View Live Results"));
        // Clicking runs only the view-details callback; the rescan callback stays untouched.
        panel.viewDetailsButton()->click();
        QVERIFY(viewed);
        QVERIFY(!rescanned);
    }

    void withoutViewDetailsTheButtonNeverShows()
    {
        PXScannerSummaryView panel(state(0, 0, 0, true, false), {}, {}, false);
        // A 50 ms delay and a 200 ms wait give the timer time to fire, yet with the flag false
        // nothing is offered. detailsButtonVisible and isViewDetailsOffered are checked separately
        // and give different answers here.
        panel.setRevealDelay(50);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::qWait(200);
        QVERIFY(panel.detailsButtonVisible());
        QVERIFY(!panel.isViewDetailsOffered());
        panel.setState(state(0, 0, 0, false, false));
        QVERIFY(!panel.isViewDetailsOffered());
        // After the scan ends, the button's container must end up hidden; QTRY waits for the hide
        // transition to finish.
        QTRY_VERIFY(panel.viewDetailsButton()->parentWidget()->isHidden());
    }

    void hiddenPanelRevealsNothing()
    {
        PXScannerSummaryView panel(state(0, 0, 0, true, false), {}, {}, true);
        panel.setRevealDelay(100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(panel.isRevealTimerRunning());
        // Hiding the panel stops the reveal timer, and waiting past the 100 ms delay shows that
        // nothing was revealed while the panel was hidden.
        panel.hide();
        QVERIFY(!panel.isRevealTimerRunning());
        QTest::qWait(250);
        QVERIFY(!panel.detailsButtonVisible());
    }

    void rescanButtonOnlyAfterTheScan()
    {
        int rescans = 0;
        PXScannerSummaryView panel(state(0, 0, 0, true, false), {}, [&] { ++rescans; }, false);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // During the scan the rescan button's container is not shown. Ending the scan starts the
        // container's show at once, and the button itself becomes visible once the transition
        // completes.
        QVERIFY(!PXTransition::isShown(panel.rescanButton()->parentWidget()));
        panel.setState(state(0, 0, 0, false, false));
        QVERIFY(PXTransition::isShown(panel.rescanButton()->parentWidget()));
        QTRY_VERIFY(panel.rescanButton()->isVisible());
        // A click runs the rescan callback exactly once.
        panel.rescanButton()->click();
        QCOMPARE(rescans, 1);
    }
};

QTEST_MAIN(tst_PXScannerSummaryView)
#include "tst_PXScannerSummaryView.moc"
