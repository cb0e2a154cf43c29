#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <memory>

// An item whose every face value the test sets.
class PXDetailTestItem final : public PXScannerItem
{
public:
    explicit PXDetailTestItem(const QString &id, PXScannerItemType type = PXScannerItemType::onvif)
        : m_id(id)
        , m_name(id)
        , m_type(type)
    {
    }

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    QString desc() const override { return m_name; }
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override
    {
        return m_addrs.isEmpty() ? std::nullopt : std::optional<QString>(m_addrs.front());
    }
    QStringList addrs() const override { return m_addrs; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return m_evidence; }
    std::optional<QString> macAddress() const override { return m_mac; }
    std::optional<QString> vendor() const override { return m_vendor; }
    std::optional<QString> hostname() const override { return m_hostname; }

    QString m_id;
    QString m_name;
    PXScannerItemType m_type;
    QStringList m_addrs;
    PXDeviceClassification m_classification = PXDeviceClassification::unknown;
    int m_confidence = 0;
    QList<PXDeviceEvidence> m_evidence;
    std::optional<QString> m_mac;
    std::optional<QString> m_vendor;
    std::optional<QString> m_hostname;
};

// detailItem("id").addrs({...}).verdict(...) builds one.
class detailItem
{
public:
    explicit detailItem(const QString &id, PXScannerItemType type = PXScannerItemType::onvif)
        : m_item(std::make_shared<PXDetailTestItem>(id, type))
    {
    }
    detailItem &name(const QString &v) { m_item->m_name = v; return *this; }
    detailItem &addrs(const QStringList &v) { m_item->m_addrs = v; return *this; }
    detailItem &mac(const QString &v) { m_item->m_mac = v; return *this; }
    detailItem &vendor(const QString &v) { m_item->m_vendor = v; return *this; }
    detailItem &host(const QString &v) { m_item->m_hostname = v; return *this; }
    detailItem &evidence(const QList<PXDeviceEvidence> &v) { m_item->m_evidence = v; return *this; }
    detailItem &verdict(PXDeviceClassification c, int confidence)
    {
        m_item->m_classification = c;
        m_item->m_confidence = confidence;
        return *this;
    }
    operator PXScannerItemPtr() const { return m_item; }
    std::shared_ptr<PXDetailTestItem> get() const { return m_item; }

private:
    std::shared_ptr<PXDetailTestItem> m_item;
};
