#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <memory>

// An item whose every face value the test sets: item(type, id).addrs({...}).mac(...).
class PXTestItem final : public PXScannerItem
{
public:
    PXTestItem(PXScannerItemType type, const QString &id)
        : m_id(id)
        , m_name(id)
        , m_desc(id)
        , m_type(type)
    {
    }

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString desc() const override { return m_desc; }
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override
    {
        return m_addrs.isEmpty() ? std::nullopt : std::optional<QString>(m_addrs.front());
    }
    QStringList addrs() const override { return m_addrs; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return {}; }
    std::optional<QString> macAddress() const override { return m_mac; }
    std::optional<QString> vendor() const override { return m_vendor; }
    std::optional<QString> hostname() const override { return m_hostname; }

    QString m_id;
    QString m_name;
    QString m_desc;
    PXScannerItemType m_type;
    QStringList m_addrs;
    PXDeviceClassification m_classification = PXDeviceClassification::unknown;
    int m_confidence = 0;
    std::optional<QString> m_mac;
    std::optional<QString> m_vendor;
    std::optional<QString> m_hostname;
};

class item
{
public:
    item(PXScannerItemType type, const QString &id)
        : m_item(std::make_shared<PXTestItem>(type, id))
    {
    }
    item &name(const QString &v) { m_item->m_name = v; return *this; }
    item &desc(const QString &v) { m_item->m_desc = v; return *this; }
    item &addrs(const QStringList &v) { m_item->m_addrs = v; return *this; }
    item &mac(const QString &v) { m_item->m_mac = v; return *this; }
    item &vendor(const QString &v) { m_item->m_vendor = v; return *this; }
    item &host(const QString &v) { m_item->m_hostname = v; return *this; }
    item &verdict(PXDeviceClassification c, int confidence)
    {
        m_item->m_classification = c;
        m_item->m_confidence = confidence;
        return *this;
    }
    operator PXScannerItemPtr() const { return m_item; }

private:
    std::shared_ptr<PXTestItem> m_item;
};
