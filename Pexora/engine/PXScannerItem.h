#pragma once

#include "Pexora/engine/PXDeviceClassification.h"
#include "Pexora/engine/PXDeviceEvidence.h"
#include "Pexora/engine/PXScannerItemType.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The common face of every scan result and of every merged device record. Each accessor derives
// its value afresh from what the item wraps; items never change after construction. Items are held
// as std::shared_ptr<const PXScannerItem>, so snapshots copy pointers, not results.
//
// Identity, equality and hashing are by id() alone.
class PXScannerItem
{
public:
    virtual ~PXScannerItem();

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QString desc() const = 0;
    virtual PXScannerItemType type() const = 0;
    // The main network address.
    virtual std::optional<QString> addr() const = 0;
    // Every network address; possibly empty.
    virtual QStringList addrs() const = 0;
    // False only for the in-progress placeholder.
    virtual bool isResolved() const { return true; }
    virtual PXDeviceClassification classification() const = 0;
    // 0..100; 0 means no confidence figure.
    virtual int confidence() const = 0;
    virtual QList<PXDeviceEvidence> evidence() const = 0;
    virtual std::optional<QString> macAddress() const { return std::nullopt; }
    virtual std::optional<QString> vendor() const { return std::nullopt; }
    virtual std::optional<QString> hostname() const { return std::nullopt; }

    // Compact JSON with the keys "id", "name", "desc", "type", "addr", "classification",
    // "confidence", "evidence", "macAddress", "vendor", "hostname" in that order; the optional ones
    // only when present.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;

protected:
    PXScannerItem() = default;
    PXScannerItem(const PXScannerItem &) = default;
    PXScannerItem &operator=(const PXScannerItem &) = default;
};

inline bool operator==(const PXScannerItem &a, const PXScannerItem &b)
{
    return a.id() == b.id();
}

inline size_t qHash(const PXScannerItem &item, size_t seed = 0) noexcept
{
    return qHash(item.id(), seed);
}

using PXScannerItemPtr = std::shared_ptr<const PXScannerItem>;
using PXScannerItemList = QList<PXScannerItemPtr>;

Q_DECLARE_METATYPE(PXScannerItemPtr)
Q_DECLARE_METATYPE(PXScannerItemList)
