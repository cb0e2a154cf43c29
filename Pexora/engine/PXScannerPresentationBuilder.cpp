/*
 * Builds one snapshot. Attached items form their own section, every other real item is merged into
 * device records, and each record passes through stabilize() so its row id, first-seen time and
 * list position survive merges between snapshots. The maps that stabilize() reads and updates
 * persist across build() calls until reset(), so one scan's builds must go through the same
 * builder, in order.
 */
#include "Pexora/engine/PXScannerPresentationBuilder.h"

#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXTextOrder.h"

#include <algorithm>
#include <limits>

namespace {

// Rows of one section. Items that share an id would give rows that the list cannot tell apart and
// that open the same item, so they give one row, showing the item that itemsByID keeps (the later).
void addSection(PXScannerItemType type, const PXScannerItemList &items, QList<PXScannerSection> &sections,
                QHash<QString, PXScannerItemPtr> &itemsByID)
{
    if (items.isEmpty())
        return;
    // A later duplicate overwrites the earlier row in place: items x, y, x give rows [second x,
    // y], and itemsByID maps x to the second x.
    PXScannerSection section{type, {}};
    QHash<QString, qsizetype> rowByID;
    for (const PXScannerItemPtr &item : items) {
        PXScannerRow row(*item);
        const auto it = rowByID.constFind(row.id);
        if (it != rowByID.constEnd()) {
            section.rows[*it] = std::move(row);
        } else {
            rowByID.insert(row.id, section.rows.size());
            section.rows.append(std::move(row));
        }
        itemsByID.insert(item->id(), item);
    }
    sections.append(std::move(section));
}

} // namespace

void PXScannerPresentationBuilder::reset()
{
    m_firstSeen.clear();
    m_idByIdentity.clear();
    m_ordinalByID.clear();
    m_nextOrdinal = 0;
}

PXScannerPresentation PXScannerPresentationBuilder::build(const ItemsByType &itemsByType,
                                                          const StatusByType &statusByType,
                                                          const QUuid &scanID, const QDateTime &now)
{
    // The map's key order is the item type's declaration order.
    PXScannerItemList mergeInput;
    for (auto it = itemsByType.constBegin(); it != itemsByType.constEnd(); ++it) {
        if (it.key() == PXScannerItemType::attached)
            continue;
        for (const PXScannerItemPtr &item : it.value()) {
            // Placeholders and null entries carry no device facts and are kept out of the merge;
            // attached items skip it entirely and get their own section.
            if (item && !dynamic_cast<const PXScannerInProgressItem *>(item.get()))
                mergeInput.append(item);
        }
    }

    const QList<PXDeviceRecord> merged = PXDeviceRecord::merge(mergeInput, now);
    QList<PXDeviceRecord> records;
    records.reserve(merged.size());
    QSet<QString> usedIDs;
    // usedIDs is shared across this loop, so no two records of one snapshot receive the same row
    // id.
    for (const PXDeviceRecord &record : merged)
        records.append(stabilize(record, usedIDs, now));

    const auto device = statusByType.constFind(PXScannerItemType::device);
    // Rows are held in first-appearance order only while the device scan is active; afterwards
    // they keep the merge's order. The sort is stable, so records with equal ordinals keep the
    // merge order.
    const bool running = device != statusByType.constEnd() && device->isActive();
    if (running) {
        std::stable_sort(records.begin(), records.end(), [this](const PXDeviceRecord &a, const PXDeviceRecord &b) {
            return m_ordinalByID.value(a.id(), 0) < m_ordinalByID.value(b.id(), 0);
        });
    }

    PXScannerPresentation presentation;
    presentation.scanID = scanID;
    presentation.statusByType = statusByType;

    addSection(PXScannerItemType::attached, itemsByType.value(PXScannerItemType::attached), presentation.sections,
               presentation.itemsByID);

    PXScannerItemList deviceItems;
    deviceItems.reserve(records.size());
    for (const PXDeviceRecord &record : std::as_const(records)) {
        switch (record.classification()) {
        case PXDeviceClassification::confirmedCamera:
        case PXDeviceClassification::likelyCamera:
            ++presentation.cameras;
            break;
        case PXDeviceClassification::possibleCamera:
            ++presentation.possible;
            break;
        case PXDeviceClassification::unknown:
        case PXDeviceClassification::other:
            ++presentation.other;
            break;
        }
        deviceItems.append(std::make_shared<const PXDeviceRecord>(record));
    }
    // With no records yet and the scan running, the device section shows a single "Scanning…" row;
    // otherwise an empty section is left out.
    if (deviceItems.isEmpty() && running) {
        deviceItems.append(std::make_shared<const PXScannerInProgressItem>(QStringLiteral("Scanning\u2026"),
                                                                           PXScannerItemType::device));
    }
    addSection(PXScannerItemType::device, deviceItems, presentation.sections, presentation.itemsByID);
    return presentation;
}

PXDeviceRecord PXScannerPresentationBuilder::stabilize(const PXDeviceRecord &record, QSet<QString> &usedIDs,
                                                       const QDateTime &now)
{
    QSet<QString> known;
    for (const QString &key : record.identityKeys()) {
        const auto it = m_idByIdentity.constFind(key);
        if (it != m_idByIdentity.constEnd())
            known.insert(*it);
    }

    QString choice;
    qint64 bestOrdinal = std::numeric_limits<qint64>::max();
    // Among the row ids that this record's identity keys already point to, the unused one with the
    // lowest ordinal wins, with ties broken by PXTextOrder::less. For example, if key k1 maps to
    // r1 (ordinal 0) and k2 to r2 (ordinal 3), a record holding both keys takes r1.
    for (const QString &candidate : std::as_const(known)) {
        if (usedIDs.contains(candidate))
            continue;
        const qint64 ordinal = m_ordinalByID.value(candidate, std::numeric_limits<qint64>::max());
        if (choice.isNull() || ordinal < bestOrdinal || (ordinal == bestOrdinal && PXTextOrder::less(candidate, choice))) {
            choice = candidate;
            bestOrdinal = ordinal;
        }
    }
    // When no known id is free, the record's own merged id is used. If an earlier record has
    // already taken that too, a fresh random "device:" id keeps the rows distinct.
    if (choice.isNull())
        choice = record.id();
    if (usedIDs.contains(choice))
        choice = QStringLiteral("device:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    usedIDs.insert(choice);

    // Ordinals are handed out once per row id, so a returning id keeps its position.
    if (!m_ordinalByID.contains(choice))
        m_ordinalByID.insert(choice, m_nextOrdinal++);

    QDateTime first;
    // The earliest first-seen time among all joined rows is kept.
    for (const QString &id : std::as_const(known)) {
        const auto it = m_firstSeen.constFind(id);
        if (it != m_firstSeen.constEnd() && (!first.isValid() || *it < first))
            first = *it;
    }
    if (!first.isValid())
        first = m_firstSeen.value(choice, now);

    // When rows join, every identity key pointing at any joined id is redirected to the chosen
    // one, so a later lookup through k2 finds r1.
    if (known.size() > 1) {
        for (auto it = m_idByIdentity.begin(); it != m_idByIdentity.end(); ++it) {
            if (known.contains(it.value()))
                it.value() = choice;
        }
    }
    for (const QString &key : record.identityKeys())
        m_idByIdentity.insert(key, choice);
    m_firstSeen.insert(choice, first);

    return record.withID(choice).with(first, now);
}
