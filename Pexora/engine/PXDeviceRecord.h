#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <QDateTime>
#include <QSet>

// One device as the list shows it: the items that share a network or hardware address, merged.
// A value; the merge is a pure function of its input and a time stamp.
class PXDeviceRecord final : public PXScannerItem
{
public:
    // One record from a non-empty group of items, in the group's order.
    PXDeviceRecord(const PXScannerItemList &members, const QDateTime &seenAt);

    // Joins the items that share an identity key (transitively) into records, in record order:
    // classification rank, then name in natural order, then id. Placeholders are dropped.
    static QList<PXDeviceRecord> merge(const PXScannerItemList &items, const QDateTime &now);

    // "address:<addr>" per address (zone cut, lower-cased), "mac:<MAC>" (upper-cased); when neither
    // exists, the single key "source:<type>:<id lower-cased>". Never empty.
    static QSet<QString> identityKeys(const PXScannerItem &item);

    // A copy with both dates replaced; every other field is kept.
    PXDeviceRecord with(const QDateTime &firstSeen, const QDateTime &lastSeen) const;
    // A copy under another identifier (the presentation's stable row identifier).
    PXDeviceRecord withID(const QString &id) const;

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString desc() const override { return m_desc; }
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override;
    QStringList addrs() const override { return m_addrs; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return m_evidence; }
    std::optional<QString> macAddress() const override { return m_macAddress; }
    std::optional<QString> vendor() const override { return m_vendor; }
    std::optional<QString> hostname() const override { return m_hostname; }

    // The raw texts of the sources that found the device, sorted, e.g. ["arp", "bonjour"].
    const QStringList &sourceTypes() const { return m_sourceTypes; }
    const QDateTime &firstSeen() const { return m_firstSeen; }
    const QDateTime &lastSeen() const { return m_lastSeen; }
    // The union of the members' identity keys.
    const QSet<QString> &identityKeys() const { return m_identityKeys; }

    struct Member; // what the merge reads of one item, each accessor asked once

private:
    PXDeviceRecord(QList<const Member *> members, const QDateTime &seenAt);

    QString m_id;
    QString m_name;
    QString m_desc;
    PXScannerItemType m_type = PXScannerItemType::device;
    QStringList m_addrs;
    PXDeviceClassification m_classification = PXDeviceClassification::unknown;
    int m_confidence = 0;
    QList<PXDeviceEvidence> m_evidence;
    std::optional<QString> m_macAddress;
    std::optional<QString> m_vendor;
    std::optional<QString> m_hostname;
    QStringList m_sourceTypes;
    QDateTime m_firstSeen;
    QDateTime m_lastSeen;
    QSet<QString> m_identityKeys;
};
