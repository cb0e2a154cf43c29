#pragma once

#include "Pexora/engine/PXScannerPresentation.h"
#include "Pexora/engine/PXScannerRow.h"

#include <QUuid>

#include <memory>

// Hand-made items and snapshots for feeding a view model directly.
namespace PXWindowFixture {

class FakeItem final : public PXScannerItem
{
public:
    QString m_id;
    QString m_name;
    QString m_desc;
    PXDeviceClassification m_classification = PXDeviceClassification::unknown;
    int m_confidence = 0;
    QStringList m_addrs;

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString desc() const override { return m_desc; }
    PXScannerItemType type() const override { return PXScannerItemType::device; }
    std::optional<QString> addr() const override { return m_addrs.isEmpty() ? std::nullopt : std::optional(m_addrs.front()); }
    QStringList addrs() const override { return m_addrs; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return {}; }
};

inline PXScannerItemPtr item(const QString &id, PXDeviceClassification classification = PXDeviceClassification::unknown,
                             int confidence = 0, const QString &name = QString())
{
    auto i = std::make_shared<FakeItem>();
    i->m_id = id;
    i->m_name = name.isEmpty() ? id : name;
    i->m_classification = classification;
    i->m_confidence = confidence;
    i->m_addrs = {i->m_name};
    return i;
}

// One section of device rows made from `items`, with the device status and counts given.
inline PXScannerPresentation snapshot(const QUuid &scanID, const QList<PXScannerItemPtr> &items, PXScanStatus device,
                                      qint64 cameras = 0, qint64 possible = 0, qint64 other = 0, bool incomplete = false)
{
    PXScannerPresentation p;
    p.scanID = scanID;
    PXScannerSection section{PXScannerItemType::device, {}};
    for (const PXScannerItemPtr &i : items) {
        section.rows.append(PXScannerRow(*i));
        p.itemsByID.insert(i->id(), i);
    }
    if (!section.rows.isEmpty())
        p.sections.append(section);
    p.statusByType.insert(PXScannerItemType::device, device);
    p.cameras = cameras;
    p.possible = possible;
    p.other = other;
    p.scanIncomplete = incomplete;
    return p;
}

} // namespace PXWindowFixture
