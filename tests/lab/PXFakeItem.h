/*
 * Provides a scanner item whose every accessor returns a public field the test sets, and a
 * builder, PXFake, that fills one such item through a shared pointer. A test chains setters on
 * PXFake, then hands it wherever a PXScannerItemPtr is expected through the conversion operator.
 * get() returns the same PXFakeItem the builder holds, so a test can change fields later while
 * keeping typed access to them.
 */
#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <memory>

// An item whose every face value is set by the test.
class PXFakeItem final : public PXScannerItem
{
public:
    QString m_id;
    QString m_name;
    QString m_desc; // none: the name
    PXScannerItemType m_type = PXScannerItemType::other;
    QStringList m_addrs;
    PXDeviceClassification m_classification = PXDeviceClassification::unknown;
    int m_confidence = 0;
    QList<PXDeviceEvidence> m_evidence;
    std::optional<QString> m_mac;
    std::optional<QString> m_vendor;
    std::optional<QString> m_hostname;

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    // A null m_desc falls back to the name. desc("") sets an empty but non-null string, which
    // gives an empty description instead.
    QString desc() const override { return m_desc.isNull() ? m_name : m_desc; }
    PXScannerItemType type() const override { return m_type; }
    std::optional<QString> addr() const override
    {
        // The primary address is the first of m_addrs, and there is none when the list is empty.
        return m_addrs.isEmpty() ? std::nullopt : std::optional<QString>(m_addrs.front());
    }
    QStringList addrs() const override { return m_addrs; }
    PXDeviceClassification classification() const override { return m_classification; }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return m_evidence; }
    std::optional<QString> macAddress() const override { return m_mac; }
    std::optional<QString> vendor() const override { return m_vendor; }
    std::optional<QString> hostname() const override { return m_hostname; }
};

// Builder: PXFake(type, id).addrs({...}).mac(...) ...; the name starts as the id.
class PXFake
{
public:
    // The name starts equal to the id, so an item built without name() shows its id.
    PXFake(PXScannerItemType type, const QString &id)
        : m_item(std::make_shared<PXFakeItem>())
    {
        m_item->m_type = type;
        m_item->m_id = id;
        m_item->m_name = id;
    }
    PXFake &name(const QString &v) { m_item->m_name = v; return *this; }
    PXFake &desc(const QString &v) { m_item->m_desc = v; return *this; }
    PXFake &addrs(const QStringList &v) { m_item->m_addrs = v; return *this; }
    PXFake &mac(const QString &v) { m_item->m_mac = v; return *this; }
    PXFake &vendor(const QString &v) { m_item->m_vendor = v; return *this; }
    PXFake &host(const QString &v) { m_item->m_hostname = v; return *this; }
    // Sets classification and confidence together, so a test cannot give one without the other.
    PXFake &verdict(PXDeviceClassification c, int confidence)
    {
        m_item->m_classification = c;
        m_item->m_confidence = confidence;
        return *this;
    }
    PXFake &evidence(const QList<PXDeviceEvidence> &v) { m_item->m_evidence = v; return *this; }
    // Lets a builder chain be passed directly where PXScannerItemPtr is expected.
    operator PXScannerItemPtr() const { return m_item; }
    std::shared_ptr<PXFakeItem> get() const { return m_item; }

private:
    std::shared_ptr<PXFakeItem> m_item;
};
