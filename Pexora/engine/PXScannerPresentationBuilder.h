#pragma once

#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXScannerPresentation.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

// Makes snapshots from the scanner's items and statuses. Each snapshot merges every item afresh
// into device records, whose merged identifiers change as facts arrive (an address identifier
// becomes a hardware-address one; two records join). The builder remembers, for one scan, which
// identity key belonged to which row, when each device was first seen and in which order devices
// appeared, so rows keep their identifiers and, while the scan runs, their places.
//
// Owned and used only by the scanner, on its thread.
class PXScannerPresentationBuilder
{
public:
    using ItemsByType = QMap<PXScannerItemType, PXScannerItemList>;
    using StatusByType = QMap<PXScannerItemType, PXScanStatus>;

    PXScannerPresentation build(const ItemsByType &itemsByType, const StatusByType &statusByType,
                                const QUuid &scanID, const QDateTime &now);

    // Forget everything: the next scan starts afresh.
    void reset();

    // Gives a merged record its stable row identifier and first-seen time.
    PXDeviceRecord stabilize(const PXDeviceRecord &record, QSet<QString> &usedIDs, const QDateTime &now);

    const QHash<QString, QDateTime> &firstSeen() const { return m_firstSeen; }
    const QHash<QString, QString> &idByIdentity() const { return m_idByIdentity; }
    const QHash<QString, qint64> &ordinalByID() const { return m_ordinalByID; }
    qint64 nextOrdinal() const { return m_nextOrdinal; }

private:
    QHash<QString, QDateTime> m_firstSeen;
    QHash<QString, QString> m_idByIdentity;
    QHash<QString, qint64> m_ordinalByID;
    qint64 m_nextOrdinal = 0;
};
