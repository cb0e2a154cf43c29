/*
 * Tests how the scanner view model turns presentation snapshots into sections, per-type statuses,
 * counts and the scanning and incomplete flags. init() gives each test a fresh scripted probe set,
 * a scanner over it and a model over that scanner, and cleanup() destroys them in reverse. Most
 * tests push hand-built snapshots straight into receive(). The last two subscribe the model with
 * observePresentations() and drive a real scripted scan. Together they pin down which scan IDs are
 * accepted, that an unchanged snapshot emits nothing, and how deferUpdates holds only the newest
 * snapshot until a delayed release or a flush.
 */
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/engine/PXScriptedScanProbes.h"

#include "PXTestItem.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Type = PXScannerItemType;

namespace {

PXScannerPresentation snapshot(const QUuid &scan, const std::optional<PXScanStatus> &device, qint64 cameras = 0,
                               const QString &rowName = QStringLiteral("10.77.0.10"))
{
    PXScannerPresentation p;
    p.scanID = scan;
    if (device)
        p.statusByType.insert(Type::device, *device);
    const PXScannerItemPtr it = item(Type::device, QStringLiteral("network:") + rowName).name(rowName);
    p.sections = {PXScannerSection{Type::device, {PXScannerRow(*it)}}};
    p.itemsByID.insert(it->id(), it);
    p.cameras = cameras;
    return p;
}

// Shortens the observation window to 300ms and the presentation delay to 40ms, so a scripted scan
// finishes well inside the tests' 5-second waits.
PXScanner::Config fastConfig()
{
    PXScanner::Config config;
    config.observationWindow = 300ms;
    config.presentationDelay = 40ms;
    return config;
}

// Every change signal of a model, counted.
struct Spies {
    // The spies attach on construction, so only signals emitted after a Spies object exists are
    // counted.
    explicit Spies(PXScannerViewModel &m)
        : sections(&m, &PXScannerViewModel::sectionsChanged)
        , statuses(&m, &PXScannerViewModel::statusByTypeChanged)
        , scanning(&m, &PXScannerViewModel::isScanningChanged)
        , incomplete(&m, &PXScannerViewModel::scanIncompleteChanged)
        , cameras(&m, &PXScannerViewModel::camerasCountChanged)
        , unknown(&m, &PXScannerViewModel::unknownCountChanged)
        , other(&m, &PXScannerViewModel::otherCountChanged)
    {
    }
    // The sum over all seven spies; zero means the model emitted no change signal at all.
    int total() const
    {
        return int(sections.size() + statuses.size() + scanning.size() + incomplete.size() + cameras.size()
                   + unknown.size() + other.size());
    }
    QSignalSpy sections, statuses, scanning, incomplete, cameras, unknown, other;
};

} // namespace

class tst_PXScannerViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newModelIsEmpty();
    void everySnapshotIsAcceptedBeforeTheFirstStart();
    void startShowsAPlaceholderAndIgnoresTheOldScan();
    void deviceStatusDecidesScanningAndIncomplete_data();
    void deviceStatusDecidesScanningAndIncomplete();
    void equalSnapshotNotifiesNobody();
    void snapshotIsInPlaceBeforeAnyoneHears();
    void holdingKeepsOnlyTheNewest();
    void holdingAgainCancelsTheRelease();
    void startWhileHoldingDiscardsTheHeld();
    void stopWhileNotScanningAsksNothing();
    void itemLookup();

    // With a scanner over a scripted probe set.
    void scriptedScanRunsToTheEnd();
    void stoppedScanEndsIncomplete();

private:
    std::shared_ptr<PXScriptedScanProbes> m_probes;
    PXScanner::Handle m_scanner;
    std::unique_ptr<PXScannerViewModel> m_model;
};

void tst_PXScannerViewModel::init()
{
    PXScriptedScanProbes::Script script;
    script.arpLists = {{20ms, {PXArpService{QStringLiteral("10.77.0.10"), std::nullopt, std::nullopt}}}};
    PXRtspProbeResult camera;
    camera.address = QStringLiteral("10.77.0.10");
    camera.port = 554;
    camera.hasVideo = true;
    script.hosts.insert(QStringLiteral("10.77.0.10"), {50ms, {camera}, {}, false});
    m_probes = std::make_shared<PXScriptedScanProbes>(script);
    m_scanner = PXScanner::create(m_probes, fastConfig());
    m_model = std::make_unique<PXScannerViewModel>(*m_scanner);
}

// Order matters: the model is built over *m_scanner and the scanner over m_probes, so each is
// released before the object it depends on.
void tst_PXScannerViewModel::cleanup()
{
    m_model.reset();
    m_scanner.reset();
    m_probes.reset();
}

void tst_PXScannerViewModel::newModelIsEmpty()
{
    QVERIFY(m_model->sections().isEmpty());
    QVERIFY(m_model->statusByType().isEmpty());
    QVERIFY(!m_model->isScanning());
    QVERIFY(!m_model->scanIncomplete());
    QCOMPARE(m_model->camerasCount() + m_model->unknownCount() + m_model->otherCount(), 0);
    QCOMPARE(m_model->expectedScanID(), std::nullopt);
    QVERIFY(!m_model->updatesDeferred());
}

// No expected scan ID exists yet, so snapshots with any scan ID are taken, and each one replaces
// the previous. After subscribing, the scanner's own empty snapshot replaces the hand-fed one and
// the cameras count drops from 3 to 0.
void tst_PXScannerViewModel::everySnapshotIsAcceptedBeforeTheFirstStart()
{
    m_model->receive(snapshot(QUuid::createUuid(), PXScanStatus::idle(), 2));
    QCOMPARE(m_model->camerasCount(), 2);
    m_model->receive(snapshot(QUuid::createUuid(), PXScanStatus::idle(), 3));
    QCOMPARE(m_model->camerasCount(), 3);

    // The scanner's own snapshot arrives as soon as the model subscribes.
    m_model->observePresentations();
    QVERIFY(QTest::qWaitFor([&] { return m_model->sections().isEmpty(); }, 2000));
    QCOMPARE(m_model->camerasCount(), 0);
}

// After resetForNewScan the model shows a single placeholder row with device status scanning(0, 0)
// and zero counts. A later snapshot carrying the old scan ID is then dropped: the count stays 0
// rather than 7, and the placeholder remains.
void tst_PXScannerViewModel::startShowsAPlaceholderAndIgnoresTheOldScan()
{
    const QUuid old = QUuid::createUuid();
    m_model->receive(snapshot(old, PXScanStatus::idle(), 1));
    m_model->resetForNewScan(QUuid::createUuid());
    QVERIFY(m_model->isScanning());
    QCOMPARE(m_model->sections().size(), 1);
    const PXScannerRow &row = m_model->sections()[0].rows.value(0);
    QCOMPARE(row.id, QStringLiteral("Network Devices"));
    QCOMPARE(row.name, QStringLiteral("Scanning\u2026"));
    QCOMPARE(row.description, QStringLiteral("Please wait."));
    QVERIFY(row.isPlaceholder);
    QCOMPARE(m_model->statusByType(), (PXScannerViewModel::StatusByType{{Type::device, PXScanStatus::scanning(0, 0)}}));
    QCOMPARE(m_model->camerasCount(), 0);

    m_model->receive(snapshot(old, PXScanStatus::idle(), 7));
    QVERIFY(m_model->isScanning());
    QCOMPARE(m_model->camerasCount(), 0);
    QVERIFY(m_model->sections()[0].rows[0].isPlaceholder);
}

// "flagged" is the snapshot's own scanIncomplete. The table expects scanning and found to keep the
// model scanning. Idle ends the scan and is incomplete only when flagged. Error ends it and is
// incomplete even when not flagged. A missing device status counts as not scanning and complete.
void tst_PXScannerViewModel::deviceStatusDecidesScanningAndIncomplete_data()
{
    QTest::addColumn<std::optional<PXScanStatus>>("device");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("scanning") << std::optional(PXScanStatus::scanning(0, 0)) << false << true << false;
    QTest::newRow("found") << std::optional(PXScanStatus::found(4)) << false << true << false;
    QTest::newRow("scanning, flagged") << std::optional(PXScanStatus::scanning(0, 0)) << true << true << false;
    QTest::newRow("idle") << std::optional(PXScanStatus::idle()) << false << false << false;
    QTest::newRow("idle after a stop") << std::optional(PXScanStatus::idle()) << true << false << true;
    QTest::newRow("error") << std::optional(PXScanStatus::error()) << false << false << true;
    QTest::newRow("no device status") << std::optional<PXScanStatus>() << false << false << false;
}

void tst_PXScannerViewModel::deviceStatusDecidesScanningAndIncomplete()
{
    QFETCH(std::optional<PXScanStatus>, device);
    QFETCH(bool, flagged);
    QFETCH(bool, scanning);
    QFETCH(bool, incomplete);
    m_model->resetForNewScan(QUuid::createUuid());
    // Uses the model's expected scan ID so that receive() accepts the snapshot instead of
    // discarding it as an old scan.
    PXScannerPresentation p = snapshot(*m_model->expectedScanID(), device);
    p.scanIncomplete = flagged;
    m_model->receive(p);
    QCOMPARE(m_model->isScanning(), scanning);
    QCOMPARE(m_model->scanIncomplete(), incomplete);
}

// The spies are created after the first receive, so they see only the duplicate. Changing nothing
// but cameras must emit exactly one signal, camerasCountChanged.
void tst_PXScannerViewModel::equalSnapshotNotifiesNobody()
{
    const PXScannerPresentation p = snapshot(QUuid::createUuid(), PXScanStatus::found(1), 1);
    m_model->receive(p);
    Spies spies(*m_model);
    m_model->receive(p);
    QCOMPARE(spies.total(), 0);

    PXScannerPresentation fewer = p;
    fewer.cameras = 0;
    m_model->receive(fewer);
    QCOMPARE(spies.cameras.size(), 1);
    QCOMPARE(spies.total(), 1);
}

// Checks that the whole snapshot is applied before any signal goes out. Inside the
// isScanningChanged handler, fired when idle ends the scan, both rows and the camera count of 5
// must already be visible.
void tst_PXScannerViewModel::snapshotIsInPlaceBeforeAnyoneHears()
{
    m_model->resetForNewScan(QUuid::createUuid());
    std::optional<int> rowsWhenHeard;
    connect(m_model.get(), &PXScannerViewModel::isScanningChanged, this, [&] {
        rowsWhenHeard = int(m_model->sections().value(0).rows.size());
        QCOMPARE(m_model->camerasCount(), 5);
    });
    PXScannerPresentation p = snapshot(*m_model->expectedScanID(), PXScanStatus::idle(), 5);
    // Duplicating the row makes the new section two rows long, which tells it apart from the
    // one-row placeholder.
    p.sections[0].rows.append(p.sections[0].rows[0]);
    m_model->receive(p);
    QCOMPARE(rowsWhenHeard, std::optional<int>(2));
}

// Three snapshots arrive while updates are deferred and nothing is emitted. After the release only
// the newest, with 3 cameras, is applied, and camerasCountChanged fires exactly once, so the two
// earlier snapshots were dropped rather than replayed.
void tst_PXScannerViewModel::holdingKeepsOnlyTheNewest()
{
    const QUuid scan = QUuid::createUuid();
    m_model->deferUpdates(true);
    Spies spies(*m_model);
    for (int cameras = 1; cameras <= 3; ++cameras)
        m_model->receive(snapshot(scan, PXScanStatus::found(0), cameras));
    QCOMPARE(spies.total(), 0);
    m_model->deferUpdates(false);
    QTest::qWait(30);
    QCOMPARE(spies.total(), 0); // still held within the 0.15 seconds
    QVERIFY(QTest::qWaitFor([&] { return m_model->camerasCount() == 3; }, 1000));
    QCOMPARE(spies.cameras.size(), 1);
    QVERIFY(!m_model->updatesDeferred());
}

// Deferring again 20ms after un-deferring cancels the pending release: 300ms later nothing has
// been applied and the model still reports deferred. flushDeferredUpdates then applies the held
// snapshot immediately.
void tst_PXScannerViewModel::holdingAgainCancelsTheRelease()
{
    m_model->deferUpdates(true);
    m_model->receive(snapshot(QUuid::createUuid(), PXScanStatus::found(0), 4));
    m_model->deferUpdates(false);
    QTest::qWait(20);
    m_model->deferUpdates(true);
    QTest::qWait(300);
    QCOMPARE(m_model->camerasCount(), 0);
    QVERIFY(m_model->updatesDeferred());
    m_model->flushDeferredUpdates();
    QCOMPARE(m_model->camerasCount(), 4);
}

// startScan ends the deferral and throws away the held snapshot, so 200ms later there are still no
// cameras and the new scan's placeholder row is showing.
void tst_PXScannerViewModel::startWhileHoldingDiscardsTheHeld()
{
    m_model->deferUpdates(true);
    m_model->receive(snapshot(QUuid::createUuid(), PXScanStatus::found(0), 4));
    m_model->startScan();
    QVERIFY(!m_model->updatesDeferred());
    QTest::qWait(200);
    QCOMPARE(m_model->camerasCount(), 0);
    QVERIFY(m_model->sections()[0].rows[0].isPlaceholder);
}

// stopScan on a model that is not scanning still ends the deferral, so the held snapshot is
// applied at once. Because no expected scan ID exists, that snapshot is accepted. It must not stop
// the scanner's own scan, so the scanner state must still report an active scan.
void tst_PXScannerViewModel::stopWhileNotScanningAsksNothing()
{
    // A scan runs on the scanner that this model did not start; the model is not scanning.
    m_scanner->startScan(QUuid::createUuid());
    m_model->deferUpdates(true);
    m_model->receive(snapshot(QUuid::createUuid(), PXScanStatus::idle(), 2));
    m_model->stopScan();
    QCOMPARE(m_model->camerasCount(), 2); // the held snapshot was released
    std::optional<PXScanner::State> state;
    // Gives a stop request, had one been sent, time to reach the scanner before its state is read.
    QTest::qWait(100);
    // The inspect callback arrives later through the event loop, hence the qWaitFor on the
    // captured state.
    m_scanner->inspect(this, [&](const PXScanner::State &s) { state = s; });
    QVERIFY(QTest::qWaitFor([&] { return state.has_value(); }, 2000));
    QVERIFY(state->isScanActive);
}

void tst_PXScannerViewModel::itemLookup()
{
    const QUuid scan = QUuid::createUuid();
    m_model->receive(snapshot(scan, PXScanStatus::found(1), 0, QStringLiteral("10.77.0.10")));
    QVERIFY(m_model->item(QStringLiteral("network:10.77.0.10")));
    m_model->receive(snapshot(scan, PXScanStatus::found(1), 0, QStringLiteral("10.77.0.11")));
    QVERIFY(!m_model->item(QStringLiteral("network:10.77.0.10")));
    QCOMPARE(m_model->item(QStringLiteral("network:10.77.0.11"))->name(), QStringLiteral("10.77.0.11"));
}

void tst_PXScannerViewModel::scriptedScanRunsToTheEnd()
{
    m_model->observePresentations();
    QSignalSpy scanning(m_model.get(), &PXScannerViewModel::isScanningChanged);
    m_model->startScan();
    QVERIFY(m_model->isScanning());
    QVERIFY(m_model->sections()[0].rows[0].isPlaceholder);
    QVERIFY(QTest::qWaitFor([&] { return !m_model->isScanning(); }, 5000));
    QCOMPARE(scanning.size(), 2); // on at the start, off at the end
    QVERIFY(!m_model->scanIncomplete());
    QCOMPARE(m_model->camerasCount(), 1);
    QCOMPARE(m_model->sections().size(), 1);
    const PXScannerRow &row = m_model->sections()[0].rows.value(0);
    QCOMPARE(row.assessment, std::optional<QString>(QStringLiteral("Confirmed Camera \u00B7 95%")));
    QCOMPARE(m_model->item(row.id)->name(), QStringLiteral("10.77.0.10"));
    QCOMPARE(m_model->statusByType().value(Type::device), PXScanStatus::idle());
}

void tst_PXScannerViewModel::stoppedScanEndsIncomplete()
{
    PXScriptedScanProbes::Script script = m_probes->script();
    script.arpFinishedAt.reset(); // the scan would run on
    m_probes->setScript(script);
    m_model->observePresentations();
    m_model->startScan();
    // Waits until real scanner data has replaced the placeholder row, so the stop lands in the
    // middle of a running scan.
    QVERIFY(QTest::qWaitFor([&] { return !m_model->sections()[0].rows[0].isPlaceholder; }, 3000));
    m_model->stopScan();
    QVERIFY(!m_model->isScanning());
    // isScanning drops as soon as stopScan returns. The scanner's final idle snapshot arrives
    // later and carries the incomplete flag.
    QVERIFY(QTest::qWaitFor([&] { return m_model->statusByType().value(Type::device) == PXScanStatus::idle(); }, 3000));
    QVERIFY(m_model->scanIncomplete());
    QVERIFY(!m_model->isScanning());
}

// Runs the tests without a GUI application. The .moc include provides the meta-object code for the
// Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(tst_PXScannerViewModel)
#include "tst_PXScannerViewModel.moc"
