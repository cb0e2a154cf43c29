/*
 * Tests the scanner window over a scripted scan, with a fake xdg-open standing in for the
 * desktop's mail program. Each test builds a fresh chain of probes, scanner, router and window
 * through window(). cleanup tears that chain down in reverse order and restores DesktopOpener's
 * patience. The data-driven tests call the static text and tint helpers directly, with no window.
 * The other tests show the window, usually wait out the scan with showAndFinish, then drive keys,
 * clicks, the router's selection and the view model's snapshots, and read back the selection, the
 * detail state, titles and row order.
 */
#include "PXDesktopOpenerTest.h"
#include "PXScannerScene.h"
#include "PXWindowFixture.h"

#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXScanStatusCard.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerItemView.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXScannerWindow.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXShareMenu.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/ScannerHost.h"
#include "Pexora/ui/ScannerRouter.h"
#include "Pexora/ui/StatusPill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

using namespace std::chrono_literals;
using CardState = PXScanStatusCard::State;

// Lets addColumn and QFETCH carry a PXScanStatusCard::State through the data-driven rows of
// statusCard.
Q_DECLARE_METATYPE(CardState)

namespace {

// A scan that finds nothing and never ends by itself.
PXScriptedScanProbes::Script silentScript()
{
    PXScriptedScanProbes::Script s;
    // With no ARP finish time, the scripted scan has no point at which it finishes, so it runs
    // until the window stops it.
    s.arpFinishedAt.reset();
    return s;
}

// Sends a key to the list as the window system would; true when somebody took it.
bool press(QWidget *target, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    // A QEvent starts out accepted, so without this reset press would report true whether or not
    // any handler took the key.
    event.setAccepted(false);
    // sendEvent delivers synchronously, so the accepted flag is final when it returns.
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// How long a row waits on xdg-open: ample for its script to start and end on a busy machine, and
// short, so that a press that never reaches it fails in its row, not at the test's time limit.
// Waited with qWaitFor: a failing QTRY waits three times as long.
constexpr int kXdgOpenWait = 5000;

} // namespace

// The scanner window over a scripted scan: placeholder state, keyboard navigation, selection,
// scan command, rescan, deferral while scrolling, sharing and the window's lifecycle.
class tst_PXScannerWindow : public QObject
{
    Q_OBJECT

    std::shared_ptr<PXScriptedScanProbes> m_probes;
    // Built from m_probes in window(). The router and the window below both refer to it, so it
    // must outlive them, which is why cleanup resets it after them.
    PXScanner::Handle m_scanner;
    std::unique_ptr<ScannerRouter> m_router;
    std::unique_ptr<PXScannerWindow> m_window;

    // Replaces any earlier chain with a new one over the given script. The returned reference
    // stays valid until the next call or cleanup. The size gives the list room for the scene's
    // rows.
    PXScannerWindow &window(const PXScriptedScanProbes::Script &script = PXScannerScene::script())
    {
        m_probes = std::make_shared<PXScriptedScanProbes>(script);
        m_scanner = PXScanner::create(m_probes, PXScannerScene::config(300ms));
        m_router = std::make_unique<ScannerRouter>();
        m_window = std::make_unique<PXScannerWindow>(*m_scanner, *m_router);
        m_window->resize(1100, 760);
        return *m_window;
    }

    // The scene's script finishes within the 10 s wait and yields seven rows. Tests that need a
    // settled list call this before reading rows or ids.
    void showAndFinish(PXScannerWindow &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY_WITH_TIMEOUT(!w.viewModel().isScanning(), 10000);
        QTRY_COMPARE(w.deviceList()->rowOrder().size(), 7);
    }

    // Ids of the rows that open a detail screen, in section order. Placeholders and rows with
    // other actions are left out, so this is the order the arrow keys are expected to walk.
    QStringList selectableRows() const
    {
        QStringList ids;
        for (const PXScannerSection &s : m_window->viewModel().sections())
            for (const PXScannerRow &r : s.rows)
                if (r.action == PXScannerRow::Action::detail)
                    ids.append(r.id);
        return ids;
    }

private Q_SLOTS:
    // Runs after every test. The window goes first because it refers to the router and the
    // scanner, and the scanner goes before the probes it was built from. The patience reset undoes
    // setPatienceFor from the share-mail rows.
    void cleanup()
    {
        DesktopOpener::setPatience(DesktopOpener::defaultPatience);
        m_window.reset();
        m_router.reset();
        m_scanner.reset();
        m_probes.reset();
    }

    void subtitle_data()
    {
        QTest::addColumn<qint64>("cameras");
        QTest::addColumn<qint64>("possible");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<QString>("text");
        // A middle dot with a space on each side separates the subtitle's parts.
        const QString dot = QStringLiteral(" \u00B7 ");
        // Counts of 3, 1 and 2 and the incomplete flag are all present, yet the scanning text
        // replaces them.
        QTest::newRow("scanning ignores the rest") << qint64(3) << qint64(1) << qint64(2) << true << true
                                                   << QStringLiteral("Scanning the network\u2026");
        QTest::newRow("zeros are plural") << qint64(0) << qint64(0) << qint64(0) << false << false
                                          << QStringLiteral("0 cameras") + dot + "0 possible" + dot + "0 other devices";
        QTest::newRow("ones are singular") << qint64(1) << qint64(1) << qint64(1) << false << false
                                           << QStringLiteral("1 camera") + dot + "1 possible" + dot + "1 other device";
        QTest::newRow("incomplete") << qint64(1) << qint64(0) << qint64(2) << false << true
                                    << QStringLiteral("1 camera") + dot + "0 possible" + dot + "2 other devices" + dot
                                           + "Scan incomplete";
        // 1200 and 12000 appear without thousands separators.
        QTest::newRow("no grouping") << qint64(1200) << qint64(2) << qint64(12000) << false << false
                                     << QStringLiteral("1200 cameras") + dot + "2 possible" + dot + "12000 other devices";
    }

    void subtitle()
    {
        QFETCH(qint64, cameras);
        QFETCH(qint64, possible);
        QFETCH(qint64, other);
        QFETCH(bool, scanning);
        QFETCH(bool, incomplete);
        QFETCH(QString, text);
        // subtitleText is static, so no window is built for these rows.
        QCOMPARE(PXScannerWindow::subtitleText(cameras, possible, other, scanning, incomplete), text);
    }

    // The last three values are the camera, possible and other counts, as accessibilityLabel reads
    // them. The rows show cameras giving red even when the scan is incomplete, scanning giving the
    // accent even with two cameras, and only a complete scan with nothing found giving green.
    void statusCard_data()
    {
        QTest::addColumn<CardState>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("scanning with cameras") << CardState{true, false, 2, 1, 0} << "Scanning network\u2026" << PXTheme::accent;
        QTest::newRow("cameras") << CardState{false, true, 1, 1, 0} << "Scan incomplete" << PXTheme::red;
        QTest::newRow("possible only") << CardState{false, false, 0, 2, 5} << "Scan complete" << PXTheme::orange;
        QTest::newRow("nothing, incomplete") << CardState{false, true, 0, 0, 3} << "Scan incomplete" << PXTheme::orange;
        QTest::newRow("nothing, complete") << CardState{false, false, 0, 0, 3} << "Scan complete" << PXTheme::green;
    }

    void statusCard()
    {
        QFETCH(CardState, state);
        QFETCH(QString, text);
        QFETCH(QColor, tint);
        QCOMPARE(PXScanStatusCard::stateText(state), text);
        QCOMPARE(PXScanStatusCard::cardTint(state), tint);
        // For the "possible only" row this expects "Scan complete. 0 cameras, 2 possible, 5
        // other".
        QCOMPARE(PXScanStatusCard::accessibilityLabel(state),
                 text + QStringLiteral(". %1 cameras, %2 possible, %3 other").arg(state.cameras).arg(state.possible).arg(state.other));
        // A narrow card keeps the numbers and drops the words.
        QCOMPARE(PXScanStatusCard::countLayout(state, 1000), PXScanStatusCard::CountLayout::labelled);
        // Every row is labelled at width 1000 and bare at width 100, whatever the counts.
        QCOMPARE(PXScanStatusCard::countLayout(state, 100), PXScanStatusCard::CountLayout::bare);
    }

    // The silent script keeps the scan running, so the list holds only its placeholder row for the
    // whole test.
    void placeholderState()
    {
        PXScannerWindow &w = window(silentScript());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.didAutoStart());
        QVERIFY(w.viewModel().isScanning());
        QCOMPARE(w.subtitle(), QStringLiteral("Scanning the network\u2026"));
        QTest::qWait(200); // the scanner's own snapshots change nothing of it
        PXScannerDeviceList *list = w.deviceList();
        // A single row, the placeholder, and the card below shows it disabled.
        QCOMPARE(list->rowOrder().size(), 1);
        const QString placeholder = list->rowOrder().first();
        QVERIFY(list->cardFor(placeholder)->row().isPlaceholder);
        QVERIFY(!list->cardFor(placeholder)->isEnabled());
        PXSectionHeader *header = list->headerFor(PXScannerItemType::device);
        QVERIFY(header);
        // The header has a count of zero but does not show its chip; a StatusPill takes the
        // trailing slot instead.
        QCOMPARE(header->count(), std::optional<qint64>(0));
        QVERIFY(!header->isCountChipVisible());
        QVERIFY(qobject_cast<StatusPill *>(header->trailing()));
        QCOMPARE(list->statusCard()->accessibleName(), QStringLiteral("Scanning network\u2026. 0 cameras, 0 possible, 0 other"));
        // The list already has focus on show, so the arrow keys sent below reach it without a
        // click.
        QVERIFY(list->hasFocus());
        // Nothing to select: the window leaves the arrows to the list's own scrolling, and a click
        // on the placeholder opens nothing.
        QVERIFY(!w.moveSelection(+1));
        QVERIFY(!w.moveSelection(-1));
        // The results of these presses are not checked, because the list's own scrolling may take
        // them; only the unchanged selection is checked.
        press(list, Qt::Key_Down);
        press(list, Qt::Key_Up);
        QVERIFY(!m_router->selection());
        QTest::mouseClick(list->cardFor(placeholder), Qt::LeftButton);
        QVERIFY(!m_router->selection());
        QVERIFY(!w.isShowingDetail());
    }

    // Walks the seven selectable rows with the arrow keys, checking the selection through the
    // router and the number of selectionChanged signals.
    void keyboardNavigation()
    {
        PXScannerWindow &w = window();
        showAndFinish(w);
        PXScannerDeviceList *list = w.deviceList();
        const QStringList ids = selectableRows();
        QCOMPARE(ids.size(), 7);
        QSignalSpy changes(m_router.get(), &ScannerRouter::selectionChanged);

        QVERIFY(press(list, Qt::Key_Down));
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.first()));
        QVERIFY(press(list, Qt::Key_Down));
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.at(1)));
        QVERIFY(press(list, Qt::Key_Up));
        QVERIFY(press(list, Qt::Key_Up)); // on the first row: stays, and nobody hears of it
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.first()));
        // Three signals: none to the first row, the first to the second, and back to the first.
        // The Up press on the first row was accepted but emitted nothing.
        QCOMPARE(changes.size(), 3);

        m_router->setSelection(ids.last());
        changes.clear();
        // Down on the last row is still accepted, so it does not fall through to scrolling, yet
        // the selection stays and nothing is emitted.
        QVERIFY(press(list, Qt::Key_Down));
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.last()));
        QCOMPARE(changes.size(), 0);

        // A selection that is no longer in the list starts over from either end.
        m_router->setSelection(QStringLiteral("mac:00:00:00:00:00:00"));
        QVERIFY(press(list, Qt::Key_Down));
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.first()));
        m_router->setSelection(QStringLiteral("mac:00:00:00:00:00:00"));
        QVERIFY(press(list, Qt::Key_Up));
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.last()));

        // Escape returns to the summary, and passes on when there is nothing to leave.
        QVERIFY(w.isShowingDetail());
        // Escape is accepted here because it has a selection to clear, and clearing it closes the
        // detail.
        QVERIFY(press(list, Qt::Key_Escape));
        QVERIFY(!m_router->selection());
        QVERIFY(!w.isShowingDetail());
        // With nothing selected, Escape is left unaccepted so it can reach the list's parents.
        QVERIFY(!press(list, Qt::Key_Escape));
        QVERIFY(press(list, Qt::Key_Up)); // Up with nothing selected: the last row
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.last()));
    }

    // Checks that moveSelection passes over placeholder rows, both as a whole section and between
    // two devices.
    void arrowsSkipPlaceholders()
    {
        PXScannerWindow &w = window(silentScript());
        // Not shown, so no scan replaces the sections set here.
        PXScannerRow placeholder;
        // The same placeholder row goes into both sections below, so its id appears twice.
        placeholder.id = QStringLiteral("Attached Cameras");
        placeholder.name = QStringLiteral("Scanning\u2026");
        placeholder.isPlaceholder = true;
        const PXScannerRow a(*PXWindowFixture::item(QStringLiteral("mac:A"), PXDeviceClassification::other));
        const PXScannerRow b(*PXWindowFixture::item(QStringLiteral("mac:B"), PXDeviceClassification::other));
        w.viewModel().setSections({PXScannerSection{PXScannerItemType::attached, {placeholder}},
                                   PXScannerSection{PXScannerItemType::device, {a, placeholder, b}}});
        // From no selection, +1 skips the attached section's placeholder and lands on mac:A.
        QVERIFY(w.moveSelection(+1));
        QCOMPARE(m_router->selection(), std::optional<QString>(QStringLiteral("mac:A")));
        // +1 from mac:A steps over the placeholder between the two devices.
        QVERIFY(w.moveSelection(+1));
        QCOMPARE(m_router->selection(), std::optional<QString>(QStringLiteral("mac:B")));
        QVERIFY(w.moveSelection(-1));
        QCOMPARE(m_router->selection(), std::optional<QString>(QStringLiteral("mac:A")));
    }

    // Records each detail screen the factory builds, so the test can count the builds and check
    // which item and delegate each got.
    void selectionNotifiesOnceAndHighlightsOneRow()
    {
        PXScannerWindow &w = window();
        std::vector<std::pair<QString, PXScannerDelegate *>> built;
        // Set before show, so the first opened row already goes through this factory.
        w.setDetailViewFactory([&built](const PXScannerItemPtr &item, PXScannerDelegate *delegate, QWidget *parent) {
            built.emplace_back(item->id(), delegate);
            return new QWidget(parent);
        });
        showAndFinish(w);
        PXScannerDeviceList *list = w.deviceList();
        const QStringList ids = selectableRows();
        QSignalSpy changes(m_router.get(), &ScannerRouter::selectionChanged);
        QSignalSpy commands(&w, &PXScannerWindow::scanCommandChanged);
        QVERIFY(!w.scanCommand().showSummary);
        QCOMPARE(w.scanCommand().title, QStringLiteral("Scan Again"));

        QTest::mouseClick(list->cardFor(ids.at(2)), Qt::LeftButton);
        QCOMPARE(changes.size(), 1);
        // A click on the card that is already selected neither emits a change nor builds a second
        // detail screen.
        QTest::mouseClick(list->cardFor(ids.at(2)), Qt::LeftButton);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.at(2)));
        for (const QString &id : ids)
            QCOMPARE(list->cardFor(id)->isHighlighted(), id == ids.at(2));
        QCOMPARE(built.size(), size_t(1));
        QCOMPARE(built.front().first, ids.at(2));
        // The delegate passed to the factory is the scanner itself.
        QCOMPARE(built.front().second, static_cast<PXScannerDelegate *>(m_scanner.get()));
        QVERIFY(w.isShowingDetail());

        // Another device gets a detail screen of its own.
        QVERIFY(press(list, Qt::Key_Down));
        QCOMPARE(built.size(), size_t(2));
        QCOMPARE(built.back().first, ids.at(3));

        // The scan command offers the summary only while a device is selected.
        QCOMPARE(commands.size(), 1);
        const PXScanCommand command = w.scanCommand();
        QVERIFY(command.showSummary);
        // Calling the command's showSummary clears the router's selection and emits a second
        // scanCommandChanged.
        command.showSummary();
        QVERIFY(!m_router->selection());
        QCOMPARE(commands.size(), 2);
        QVERIFY(!w.scanCommand().showSummary);
        for (const QString &id : ids)
            QVERIFY(!list->cardFor(id)->isHighlighted());
    }

    // Checks that the detail closes when a snapshot drops the open device, and that openRow on a
    // card with no item behind it opens nothing.
    void vanishedDeviceShowsTheSummary()
    {
        PXScannerWindow &w = window();
        showAndFinish(w);
        const QStringList ids = selectableRows();
        w.deviceList()->openRow(ids.first());
        QVERIFY(w.isShowingDetail());
        QVERIFY(w.detailView()); // the built-in panel, as no detail screen was provided
        PXScannerViewModel &model = w.viewModel();
        // The snapshot carries the expected scan id, so the model accepts it, and it holds only
        // mac:other.
        model.receive(PXWindowFixture::snapshot(*model.expectedScanID(), {PXWindowFixture::item(QStringLiteral("mac:other"))},
                                                PXScanStatus::idle()));
        QVERIFY(!w.isShowingDetail());
        // The detail closed, but the router still holds the vanished id.
        QCOMPARE(m_router->selection(), std::optional<QString>(ids.first()));
        // A click on a card whose item is gone opens nothing either.
        model.setSections({PXScannerSection{PXScannerItemType::device, {PXScannerRow(*PXWindowFixture::item(QStringLiteral("mac:ghost")))}}});
        m_router->setSelection(std::nullopt);
        w.deviceList()->openRow(QStringLiteral("mac:ghost"));
        QVERIFY(!m_router->selection());
    }

    // Passes an updater as well as a factory. A newer value for the open item must go to the
    // updater with the shown view, without a rebuild.
    void newerValuesReachTheShownDetailScreen()
    {
        PXScannerWindow &w = window();
        int builds = 0;
        QList<QPair<QWidget *, PXScannerItemPtr>> updates;
        w.setDetailViewFactory(
            [&builds](const PXScannerItemPtr &, PXScannerDelegate *, QWidget *parent) {
                ++builds;
                return new QWidget(parent);
            },
            [&updates](QWidget *view, const PXScannerItemPtr &item) { updates.append({view, item}); });
        showAndFinish(w);
        const QString id = selectableRows().first();
        m_router->setSelection(id);
        QCOMPARE(builds, 1);
        PXScannerViewModel &model = w.viewModel();
        // Same id as the open row, so it replaces that row's item rather than adding a device.
        const PXScannerItemPtr newer = PXWindowFixture::item(id, PXDeviceClassification::confirmedCamera, 99);
        model.receive(PXWindowFixture::snapshot(*model.expectedScanID(), {newer}, PXScanStatus::idle(), 1));
        QCOMPARE(builds, 1);
        QCOMPARE(updates.size(), 1);
        // The update goes to the very widget the window is showing.
        QCOMPARE(updates.front().first, w.detailView());
        QCOMPARE(updates.front().second, newer);
    }

    // Checks that the toolbar title follows the detail view's windowTitle and returns to "Devices"
    // on the summary.
    void toolbarTitleNamesTheOpenDevice()
    {
        PXScannerWindow &w = window();
        w.setDetailViewFactory([](const PXScannerItemPtr &item, PXScannerDelegate *, QWidget *parent) {
            auto *screen = new QWidget(parent);
            screen->setWindowTitle(item->name());
            return screen;
        });
        showAndFinish(w);
        QCOMPARE(w.shownTitle(), QStringLiteral("Devices"));
        const QString id = selectableRows().first();
        m_router->setSelection(id);
        const QString name = w.viewModel().item(id)->name();
        QVERIFY(!name.isEmpty());
        QCOMPARE(w.shownTitle(), name);
        w.detailView()->setWindowTitle(QStringLiteral("Hall camera")); // renamed by a newer value
        QCOMPARE(w.shownTitle(), QStringLiteral("Hall camera"));
        // Going back to the summary restores the fixed title even though the detail view still
        // carries its renamed title.
        w.showSummary();
        QCOMPARE(w.shownTitle(), QStringLiteral("Devices"));
    }

    // Checks that Scan Again, by button and by the scan command's perform, clears the selection
    // and starts a new scan.
    void scanAgainClearsTheSelection()
    {
        PXScannerWindow &w = window();
        showAndFinish(w);
        const QStringList ids = selectableRows();
        m_router->setSelection(ids.first());
        QVERIFY(w.isShowingDetail());
        const auto before = w.viewModel().expectedScanID();
        QSignalSpy subtitle(&w, &PXScannerWindow::subtitleChanged);
        QTest::mouseClick(w.scanAgainButton(), Qt::LeftButton);
        QVERIFY(!m_router->selection());
        QVERIFY(!w.isShowingDetail());
        QVERIFY(w.viewModel().isScanning());
        // A new scan gets a new expected id, so snapshots from the old one are not taken as
        // current.
        QVERIFY(w.viewModel().expectedScanID() != before);
        // The finished rows give way to the single placeholder at once.
        QCOMPARE(w.deviceList()->rowOrder().size(), 1);
        QCOMPARE(w.subtitle(), QStringLiteral("Scanning the network\u2026"));
        // Exactly one subtitleChanged signal, from the finished counts to the scanning text.
        QCOMPARE(subtitle.size(), 1);
        // The scan command does the same.
        QTRY_VERIFY_WITH_TIMEOUT(!w.viewModel().isScanning(), 10000);
        m_router->setSelection(selectableRows().first());
        w.scanCommand().perform();
        QVERIFY(!m_router->selection());
        QVERIFY(w.viewModel().isScanning());
    }

    // Checks that a snapshot arriving during a wheel scroll is held back and applied once
    // scrolling stops.
    void scrollingHoldsSnapshotsBack()
    {
        PXScannerWindow &w = window();
        // A shorter window than the default, so seven rows overflow and the list can scroll.
        w.resize(900, 420);
        showAndFinish(w);
        PXScannerDeviceList *list = w.deviceList();
        // The scroll range follows the rows from the event loop.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        PXScannerViewModel &model = w.viewModel();
        const QList<PXScannerSection> before = model.sections();

        QPoint at = list->viewport()->rect().center();
        // An angle delta of -120 is one wheel notch downward, sent as an update phase as a
        // touchpad scroll would.
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        // The wheel event alone marks the list as scrolling, and the model starts deferring
        // updates.
        QVERIFY(list->isScrollActive());
        QVERIFY(model.updatesDeferred());

        // A snapshot holding only mac:new, which would replace all seven rows if it were applied.
        model.receive(PXWindowFixture::snapshot(*model.expectedScanID(), {PXWindowFixture::item(QStringLiteral("mac:new"))},
                                                PXScanStatus::idle(), 0, 0, 1));
        QCOMPARE(model.sections(), before);
        QCOMPARE(list->rowOrder().size(), 7);
        // Once scrolling has stopped, the newest snapshot is applied.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isScrollActive(), 2000);
        // The held-back snapshot lands with no further input: the list is left with mac:new alone.
        QTRY_COMPARE(list->rowOrder(), QStringList{QStringLiteral("mac:new")});
    }

    // Checks that moving the selection onto a row below the fold scrolls it fully into view and
    // that deferral lifts afterwards.
    void keyboardScrollRevealsTheRow()
    {
        PXScannerWindow &w = window();
        w.resize(900, 420);
        showAndFinish(w);
        PXScannerDeviceList *list = w.deviceList();
        const QStringList ids = selectableRows();
        // Selecting the second-to-last row makes the Down press below land on the last row.
        m_router->setSelection(ids.at(ids.size() - 2));
        QVERIFY(press(list, Qt::Key_Down));
        // The scroll may still be under way when the list first reads as still: wait for the row.
        const auto revealed = [&] {
            const QRect card = list->cardFor(ids.last())->geometry();
            const int top = list->verticalScrollBar()->value();
            // Fully visible means the card lies within [value, value + viewport height) and the
            // scroll has ended.
            return !list->isScrollActive() && card.top() >= top && card.bottom() < top + list->viewport()->height();
        };
        // Describes the card's span, the scroll position and the viewport for the failure message.
        const auto where = [&] {
            const QRect card = list->cardFor(ids.last())->geometry();
            return QStringLiteral("card %1..%2, scrolled to %3 of %4, viewport %5, scrolling %6")
                .arg(card.top())
                .arg(card.bottom())
                .arg(list->verticalScrollBar()->value())
                .arg(list->verticalScrollBar()->maximum())
                .arg(list->viewport()->height())
                .arg(list->isScrollActive());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(revealed(), qPrintable(where()), 10000);
        // The keyboard scroll deferred updates too, and that deferral must end once the scroll is
        // done.
        QTRY_VERIFY(!w.viewModel().updatesDeferred());
    }

    // Hiding stops the running scan and marks it incomplete; showing again starts a fresh scan
    // with a new id.
    void hidingStopsTheScanAndShowingStartsAnother()
    {
        PXScannerWindow &w = window(silentScript());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.viewModel().isScanning());
        const auto first = w.viewModel().expectedScanID();
        w.hide();
        // didAutoStart goes false on hide and true again on the next show.
        QVERIFY(!w.didAutoStart());
        QVERIFY(!w.viewModel().isScanning());
        // Stopped before it completed: never summarised as complete.
        QVERIFY(w.viewModel().scanIncomplete());
        QCOMPARE(w.summary()->state().scanIncomplete, true);
        QCOMPARE(PXScannerSummaryView::title(w.summary()->state()), QStringLiteral("Scan Incomplete"));
        QCOMPARE(PXScannerSummaryView::statusText(w.summary()->state()), QStringLiteral("Scan Incomplete"));
        w.show();
        QVERIFY(w.didAutoStart());
        QVERIFY(w.viewModel().isScanning());
        QVERIFY(w.viewModel().expectedScanID() != first);
    }

    // A scan started before show is kept: the window counts it as started and keeps its id.
    void showingWhileScanningStartsNoSecondScan()
    {
        PXScannerWindow &w = window(silentScript());
        w.viewModel().startScan();
        const auto running = w.viewModel().expectedScanID();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.didAutoStart());
        QCOMPARE(w.viewModel().expectedScanID(), running);
    }

    void statusCardReturnsToTheSummary()
    {
        PXScannerWindow &w = window();
        showAndFinish(w);
        m_router->setSelection(selectableRows().first());
        // A click on the status card clears the selection, just as Escape does.
        QTest::mouseClick(w.deviceList()->statusCard(), Qt::LeftButton);
        QVERIFY(!m_router->selection());
    }

    // Checks the share controls' enabled and hidden state with and without a link, the mailto
    // draft's query and the toolbar tooltips.
    void shareOffersTheLinkAndAMailDraft()
    {
        PXScannerWindow &w = window(silentScript());
        QVERIFY(!w.shareMenu()->copyAction()->isEnabled());
        QVERIFY(w.shareButton()->isHidden()); // no link, nothing to share
        // The "&" and the space test the draft's encoding: the "&" must not split the body into a
        // second query item.
        const QUrl link(QStringLiteral("https://apps.example.com/pexora?id=1&x=a b"));
        // Only the first of the three links is set, and that one alone makes sharing available.
        w.setLinks({link, {}, {}});
        QVERIFY(w.shareMenu()->copyAction()->isEnabled());
        QVERIFY(!w.shareButton()->isHidden());
        const QUrl mail = PXShareMenu::mailDraftURL(link);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(mail);
        QCOMPARE(query.queryItems().size(), 1); // the link's own "&" starts no field of its own
        // The body is the share message, a blank line, then the link in its encoded form.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 PXShareMenu::shareMessage() + QStringLiteral("\n\n") + link.toString(QUrl::FullyEncoded));
        QVERIFY(!query.hasQueryItem(QStringLiteral("subject")));
        QCOMPARE(w.shareButton()->toolTip(), QStringLiteral("Share Pexora"));
        QCOMPARE(w.accountButton()->toolTip(), QStringLiteral("Your account and Pexora's plan"));
        QCOMPARE(w.scanAgainButton()->toolTip(), QStringLiteral("Scan the network again"));
    }

    // Email Link… hands the draft to xdg-open, and its exit status decides: a mail program took it
    // and nothing more shows; nothing did and the window says so, as the Help menu does, even with
    // another window active by then.
    void shareMailSaysWhenNothingOpens_data() { PXDesktopOpenerTest::addAnswerRows(); }
    // Each row from addAnswerRows gives an exit status for the fake xdg-open and whether that
    // status counts as opened.
    void shareMailSaysWhenNothingOpens()
    {
        QFETCH(int, exitStatus);
        QFETCH(bool, opened);
        // The fake xdg-open exits with the row's status and records every link it is given.
        PXFakeXdgOpen xdgOpen(exitStatus);
        QVERIFY(xdgOpen.isReady());
        // Sets how long DesktopOpener waits on xdg-open for this status; cleanup restores the
        // default.
        PXDesktopOpenerTest::setPatienceFor(exitStatus);
        PXScannerWindow &w = window(silentScript());
        const QUrl link(QStringLiteral("https://apps.example.com/pexora"));
        w.setLinks({link, {}, {}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Makes another window active before the share, so the test shows the message box still
        // parented to the scanner window.
        QWidget active;
        QVERIFY(PXDesktopOpenerTest::showActive(active));
        QElapsedTimer clock;
        clock.start();
        w.shareMenu()->mailAction()->trigger();
        QVERIFY2(PXDesktopOpenerTest::waitForAnswer(exitStatus, clock, kXdgOpenWait), "xdg-open did not end");
        // A script that keeps running is waited on by the clock; its note of the link may come later.
        const QString draft = PXShareMenu::mailDraftURL(link).toString(QUrl::FullyEncoded);
        // Exactly one link, the draft in its encoded form, must have reached xdg-open.
        QVERIFY2(QTest::qWaitFor([&] { return xdgOpen.links() == QStringList{draft}; }, kXdgOpenWait),
                 qPrintable(QStringLiteral("the draft did not reach xdg-open; it was given: [%1]")
                                .arg(xdgOpen.links().join(QStringLiteral(", ")))));
        QMessageBox *box = PXDesktopOpenerTest::notOpenedMessage();
        // The message box appears exactly when the row's status counts as not opened.
        QCOMPARE(box != nullptr, !opened);
        if (box) {
            // The draft has no recipient, so there is no address to show.
            QCOMPARE(box->text(), QStringLiteral("No program on this computer opens mail links."));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->windowTitle(), QStringLiteral("Pexora"));
            QCOMPARE(box->parentWidget(), &w);
            QVERIFY(box->isVisible());
            box->close();
        }
        // Ends the fake's process and waits until DesktopOpener tracks no running xdg-open, so
        // none is left for the next row.
        xdgOpen.endRunning();
        QVERIFY2(QTest::qWaitFor([] { return DesktopOpener::runningCount() == 0; }, kXdgOpenWait), "xdg-open still runs");
    }

    void accountOpensTheSettings()
    {
        PXScannerWindow &w = window(silentScript());
        int opened = 0;
        // The callback runs once per click on the account button.
        w.setOpenSettings([&opened] { ++opened; });
        w.accountButton()->click();
        QCOMPARE(opened, 1);
    }

    // ScannerHost makes its own router. Setting the same sheet twice builds one sheet, and
    // rejecting it clears the router's sheet at once.
    void hostPresentsTheAccountSheet()
    {
        m_probes = std::make_shared<PXScriptedScanProbes>(silentScript());
        m_scanner = PXScanner::create(m_probes, PXScannerScene::config(300ms));
        ScannerHost host(*m_scanner);
        int built = 0;
        host.setAccountViewFactory([&built](QWidget *parent) {
            ++built;
            return new QWidget(parent);
        });
        host.router().setSheet(ScannerSheet::account);
        QVERIFY(host.sheet());
        host.router().setSheet(ScannerSheet::account);
        QCOMPARE(built, 1);
        host.sheet()->reject();
        QVERIFY(!host.router().sheet());
        // The sheet widget goes away only later, through the event loop, so this check retries.
        QTRY_VERIFY(!host.sheet());
    }
};

// Creates the application object and runs each private slot as a test, with cleanup after each
// one.
QTEST_MAIN(tst_PXScannerWindow)
#include "tst_PXScannerWindow.moc"
