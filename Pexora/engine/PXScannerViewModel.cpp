/*
 * Implements the scanner window's model. Snapshots come in through readStream, are dropped by
 * receive when they belong to another scan, and are then either held as the one newest pending
 * snapshot or applied at once. apply reduces each snapshot to one set of values for assign.
 * startScan and stopScan give the scanner a fresh cancel token each time after cancelling the
 * previous one.
 */
#include "Pexora/engine/PXScannerViewModel.h"

#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerInProgressItem.h"

#include <QThread>
#include <QTimer>

namespace {

// Sets present to tell a missing device entry apart from one that is idle, and returns idle when
// there is no entry.
PXScanStatus::Case deviceCase(const PXScannerViewModel::StatusByType &statuses, bool *present)
{
    const auto it = statuses.constFind(PXScannerItemType::device);
    *present = it != statuses.constEnd();
    return *present ? it->kind() : PXScanStatus::Case::idle;
}

} // namespace

PXScannerViewModel::PXScannerViewModel(PXScanner &scanner, QObject *parent)
    : QObject(parent)
    , m_scanner(scanner)
{
    // Single-shot timer that releases held snapshots after deferUpdates(false). It is parented to
    // the model, so it is deleted along with the model.
    m_resumeTask = new QTimer(this);
    m_resumeTask->setSingleShot(true);
    m_resumeTask->setInterval(150);
    connect(m_resumeTask, &QTimer::timeout, this, &PXScannerViewModel::flushDeferredUpdates);
}

PXScannerViewModel::~PXScannerViewModel()
{
    if (m_scanControlTask)
        m_scanControlTask->cancel();
    m_resumeTask->stop();
}

// --- Bindings ---------------------------------------------------------------------------------

void PXScannerViewModel::setSections(const QList<PXScannerSection> &sections)
{
    if (m_sections == sections)
        return;
    m_sections = sections;
    Q_EMIT sectionsChanged();
}

void PXScannerViewModel::setStatusByType(const StatusByType &statusByType)
{
    if (m_statusByType == statusByType)
        return;
    m_statusByType = statusByType;
    Q_EMIT statusByTypeChanged();
}

void PXScannerViewModel::setIsScanning(bool isScanning)
{
    if (m_isScanning == isScanning)
        return;
    m_isScanning = isScanning;
    Q_EMIT isScanningChanged(isScanning);
}

void PXScannerViewModel::setScanIncomplete(bool scanIncomplete)
{
    if (m_scanIncomplete == scanIncomplete)
        return;
    m_scanIncomplete = scanIncomplete;
    Q_EMIT scanIncompleteChanged(scanIncomplete);
}

void PXScannerViewModel::setCamerasCount(qint64 count)
{
    if (m_camerasCount == count)
        return;
    m_camerasCount = count;
    Q_EMIT camerasCountChanged(count);
}

void PXScannerViewModel::setUnknownCount(qint64 count)
{
    if (m_unknownCount == count)
        return;
    m_unknownCount = count;
    Q_EMIT unknownCountChanged(count);
}

void PXScannerViewModel::setOtherCount(qint64 count)
{
    if (m_otherCount == count)
        return;
    m_otherCount = count;
    Q_EMIT otherCountChanged(count);
}

void PXScannerViewModel::assign(const Values &v)
{
    // Everything is in place before anyone hears of it.
    const bool sections = m_sections != v.sections;
    const bool statuses = m_statusByType != v.statusByType;
    const bool scanning = m_isScanning != v.isScanning;
    const bool incomplete = m_scanIncomplete != v.scanIncomplete;
    const bool cameras = m_camerasCount != v.camerasCount;
    const bool unknown = m_unknownCount != v.unknownCount;
    const bool other = m_otherCount != v.otherCount;
    if (sections)
        m_sections = v.sections;
    if (statuses)
        m_statusByType = v.statusByType;
    // These plain values are written every time; only their signals depend on the flags computed
    // above.
    m_isScanning = v.isScanning;
    m_scanIncomplete = v.scanIncomplete;
    m_camerasCount = v.camerasCount;
    m_unknownCount = v.unknownCount;
    m_otherCount = v.otherCount;
    if (sections)
        Q_EMIT sectionsChanged();
    if (statuses)
        Q_EMIT statusByTypeChanged();
    if (scanning)
        Q_EMIT isScanningChanged(m_isScanning);
    if (incomplete)
        Q_EMIT scanIncompleteChanged(m_scanIncomplete);
    if (cameras)
        Q_EMIT camerasCountChanged(m_camerasCount);
    if (unknown)
        Q_EMIT unknownCountChanged(m_unknownCount);
    if (other)
        Q_EMIT otherCountChanged(m_otherCount);
}

// --- Snapshots ----------------------------------------------------------------------------------

void PXScannerViewModel::observePresentations()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_stream = m_scanner.presentations();
    connect(m_stream.get(), &PXPresentationStream::available, this, &PXScannerViewModel::readStream);
}

void PXScannerViewModel::stopObservingPresentations()
{
    m_stream.reset();
}

void PXScannerViewModel::readStream()
{
    if (!m_stream)
        return;
    if (std::optional<PXScannerPresentation> presentation = m_stream->take())
        receive(*presentation);
}

void PXScannerViewModel::receive(const PXScannerPresentation &presentation)
{
    // Drops snapshots of any scan other than the one started last. Before the first startScan, no
    // identifier is expected and every snapshot is accepted.
    if (m_expectedScanID && *m_expectedScanID != presentation.scanID)
        return;
    if (m_updatesDeferred) {
        // Only the newest held snapshot is kept. If three arrive while updates are deferred,
        // flushDeferredUpdates applies only the third.
        m_pendingPresentation = presentation;
        return;
    }
    applyTransaction(presentation);
}

void PXScannerViewModel::applyTransaction(const PXScannerPresentation &presentation)
{
    // Replaces the row-to-item map together with the values, so item() answers for the rows of the
    // applied snapshot. Calling apply alone leaves the map unchanged.
    m_itemsByID = presentation.itemsByID;
    apply(presentation);
}

void PXScannerViewModel::apply(const PXScannerPresentation &presentation)
{
    bool present = false;
    const PXScanStatus::Case device = deviceCase(presentation.statusByType, &present);
    // The model counts as scanning only while the device section is scanning or found. Any other
    // case, or no device entry at all, reads as idle.
    const bool active = present && (device == PXScanStatus::Case::scanning || device == PXScanStatus::Case::found);
    Values v;
    v.sections = presentation.sections;
    v.statusByType = presentation.statusByType;
    v.isScanning = active;
    // A scan that ended without seeing everything (a probe could not run, or it was stopped)
    // never reads as complete.
    v.scanIncomplete = (present && device == PXScanStatus::Case::error) || (!active && presentation.scanIncomplete);
    v.camerasCount = presentation.cameras;
    v.unknownCount = presentation.possible;
    v.otherCount = presentation.other;
    assign(v);
}

// --- Start, stop, holding ---------------------------------------------------------------------

void PXScannerViewModel::startScan()
{
    const QUuid id = QUuid::createUuid();
    // The reset comes first, so the new identifier is already expected before the scanner is told
    // to start.
    resetForNewScan(id);
    if (m_scanControlTask)
        m_scanControlTask->cancel();
    m_scanControlTask = PXCancelToken();
    m_scanner.startScan(id, *m_scanControlTask);
}

void PXScannerViewModel::resetForNewScan(const QUuid &id)
{
    m_resumeTask->stop();
    m_updatesDeferred = false;
    m_pendingPresentation.reset();
    m_expectedScanID = id;
    m_itemsByID.clear();

    // Until the first snapshot of this scan arrives, one placeholder row stands in under the
    // device section with a scanning status of zero and zero. The counts and the incomplete flag
    // fall back to the defaults of Values.
    const PXScannerInProgressItem placeholder(QStringLiteral("Scanning\u2026"), PXScannerItemType::device);
    Values v;
    v.sections = {PXScannerSection{PXScannerItemType::device, {PXScannerRow(placeholder)}}};
    v.statusByType = {{PXScannerItemType::device, PXScanStatus::scanning(0, 0)}};
    v.isScanning = true;
    assign(v);
}

void PXScannerViewModel::stopScan()
{
    m_resumeTask->stop();
    // Any held snapshot is applied first, so the isScanning test below reads the newest state the
    // scanner reported.
    flushDeferredUpdates();
    if (!m_isScanning)
        return;
    // Stopped before it completed: never read as complete, not even for the moment until the
    // scanner's own snapshot says so. A completion already on its way corrects this.
    setScanIncomplete(true);
    setIsScanning(false);
    if (m_scanControlTask)
        m_scanControlTask->cancel();
    m_scanControlTask = PXCancelToken();
    m_scanner.stopScan(true, *m_scanControlTask);
}

void PXScannerViewModel::deferUpdates(bool deferred)
{
    m_resumeTask->stop();
    // Holding takes effect at once. Releasing waits for the timer, and any new call during that
    // wait restarts the wait or cancels it.
    if (deferred)
        m_updatesDeferred = true;
    else
        m_resumeTask->start();
}

void PXScannerViewModel::flushDeferredUpdates()
{
    m_updatesDeferred = false;
    m_resumeTask->stop();
    // The held snapshot is taken out of the slot before it is applied, so the slot is empty
    // afterwards.
    if (std::optional<PXScannerPresentation> held = std::exchange(m_pendingPresentation, std::nullopt))
        applyTransaction(*held);
}

PXScannerItemPtr PXScannerViewModel::item(const QString &rowID) const
{
    // Returns a default-constructed pointer for any row identifier that is not in the applied map,
    // which covers every row right after resetForNewScan clears it.
    return m_itemsByID.value(rowID);
}
