#pragma once

#include "Pexora/engine/PXCancelToken.h"
#include "Pexora/engine/PXScanStatus.h"
#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/engine/PXScannerPresentation.h"
#include "Pexora/engine/PXScannerSection.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class PXPresentationStream;
class PXScanner;
class QTimer;

// The model the scanner window binds to. Lives on the main thread; starts and stops scans on the
// scanner and follows its snapshots through one subscription. Each accepted snapshot is applied in
// one step: all values are assigned first, then a change signal goes out for each value that
// actually changed, so a view never sees half a snapshot and unchanged values redraw nothing.
// It can also hold snapshots back for a while and apply only the newest later.
class PXScannerViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool scanIncomplete READ scanIncomplete WRITE setScanIncomplete NOTIFY scanIncompleteChanged)
    Q_PROPERTY(qint64 camerasCount READ camerasCount WRITE setCamerasCount NOTIFY camerasCountChanged)
    Q_PROPERTY(qint64 unknownCount READ unknownCount WRITE setUnknownCount NOTIFY unknownCountChanged)
    Q_PROPERTY(qint64 otherCount READ otherCount WRITE setOtherCount NOTIFY otherCountChanged)

public:
    using StatusByType = QMap<PXScannerItemType, PXScanStatus>;

    explicit PXScannerViewModel(PXScanner &scanner, QObject *parent = nullptr);
    ~PXScannerViewModel() override;

    const QList<PXScannerSection> &sections() const { return m_sections; }
    const StatusByType &statusByType() const { return m_statusByType; }
    bool isScanning() const { return m_isScanning; }
    bool scanIncomplete() const { return m_scanIncomplete; }
    qint64 camerasCount() const { return m_camerasCount; }
    qint64 unknownCount() const { return m_unknownCount; }
    qint64 otherCount() const { return m_otherCount; }

    // Bindings of the window; each notifies only when the value changes.
    void setSections(const QList<PXScannerSection> &sections);
    void setStatusByType(const StatusByType &statusByType);
    void setIsScanning(bool isScanning);
    void setScanIncomplete(bool scanIncomplete);
    void setCamerasCount(qint64 count);
    void setUnknownCount(qint64 count);
    void setOtherCount(qint64 count);

    // Subscribes to the scanner's snapshots; they are received until stopObservingPresentations()
    // or until the model goes. Subscribing again replaces the subscription.
    void observePresentations();
    void stopObservingPresentations();
    bool isObservingPresentations() const { return m_stream != nullptr; }

    void startScan();
    void stopScan();
    // Hold snapshots (true) or release them 0.15 seconds later (false).
    void deferUpdates(bool deferred);
    // The item behind a row of the last applied snapshot.
    PXScannerItemPtr item(const QString &rowID) const;

    void receive(const PXScannerPresentation &presentation);
    void apply(const PXScannerPresentation &presentation);
    void resetForNewScan(const QUuid &id);
    void flushDeferredUpdates();

    std::optional<QUuid> expectedScanID() const { return m_expectedScanID; }
    bool updatesDeferred() const { return m_updatesDeferred; }

Q_SIGNALS:
    void sectionsChanged();
    void statusByTypeChanged();
    void isScanningChanged(bool isScanning);
    void scanIncompleteChanged(bool scanIncomplete);
    void camerasCountChanged(qint64 count);
    void unknownCountChanged(qint64 count);
    void otherCountChanged(qint64 count);

private:
    // The observed values, assigned together; `emitChanges` then announces what changed.
    struct Values {
        QList<PXScannerSection> sections;
        StatusByType statusByType;
        bool isScanning = false;
        bool scanIncomplete = false;
        qint64 camerasCount = 0;
        qint64 unknownCount = 0;
        qint64 otherCount = 0;
    };
    void assign(const Values &values);
    void applyTransaction(const PXScannerPresentation &presentation);
    void readStream();

    QList<PXScannerSection> m_sections;
    StatusByType m_statusByType;
    bool m_isScanning = false;
    bool m_scanIncomplete = false;
    qint64 m_camerasCount = 0;
    qint64 m_unknownCount = 0;
    qint64 m_otherCount = 0;

    PXScanner &m_scanner;
    std::optional<PXCancelToken> m_scanControlTask;
    QTimer *m_resumeTask = nullptr;
    std::optional<QUuid> m_expectedScanID;
    bool m_updatesDeferred = false;
    std::optional<PXScannerPresentation> m_pendingPresentation;
    QHash<QString, PXScannerItemPtr> m_itemsByID;
    std::unique_ptr<PXPresentationStream> m_stream;
};
