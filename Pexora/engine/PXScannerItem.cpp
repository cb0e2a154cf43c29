/*
 * Serializes any scan item from its virtual accessors, in two forms. toJson() streams compact text
 * through PXJsonWriter with its keys in a fixed order, and toJsonObject() builds a QJsonObject.
 * Both call every accessor afresh, so an item that wraps live data is serialized as it stands at
 * that moment.
 */
#include "Pexora/engine/PXScannerItem.h"

#include "Pexora/engine/PXJsonWriter.h"

#include <QJsonArray>

PXScannerItem::~PXScannerItem() = default;

QByteArray PXScannerItem::toJson() const
{
    PXJsonWriter w;
    w.beginObject();
    w.key("id");
    w.value(id());
    w.key("name");
    w.value(name());
    w.key("desc");
    w.value(desc());
    w.key("type");
    // The type is written as its raw case name, such as "bonjour", not as its section title.
    w.value(PXScannerItemTypes::rawValue(type()));
    if (const auto a = addr()) {
        w.key("addr");
        w.value(*a);
    }
    w.key("classification");
    w.value(PXDeviceClassifications::rawValue(classification()));
    w.key("confidence");
    w.value(qint64(confidence()));
    w.key("evidence");
    w.beginArray();
    for (const PXDeviceEvidence &e : evidence())
        w.raw(e.toJson());
    w.endArray();
    if (const auto m = macAddress()) {
        w.key("macAddress");
        w.value(*m);
    }
    if (const auto v = vendor()) {
        w.key("vendor");
        w.value(*v);
    }
    if (const auto h = hostname()) {
        w.key("hostname");
        w.value(*h);
    }
    w.endObject();
    return w.text();
}

QJsonObject PXScannerItem::toJsonObject() const
{
    // QJsonObject keeps its keys sorted, so this form does not keep the key order of toJson().
    QJsonObject o;
    o.insert(QStringLiteral("id"), id());
    o.insert(QStringLiteral("name"), name());
    o.insert(QStringLiteral("desc"), desc());
    o.insert(QStringLiteral("type"), PXScannerItemTypes::rawValue(type()));
    if (const auto a = addr())
        o.insert(QStringLiteral("addr"), *a);
    o.insert(QStringLiteral("classification"), PXDeviceClassifications::toJson(classification()));
    o.insert(QStringLiteral("confidence"), confidence());
    QJsonArray list;
    for (const PXDeviceEvidence &e : evidence())
        list.append(e.toJsonObject());
    o.insert(QStringLiteral("evidence"), list);
    if (const auto m = macAddress())
        o.insert(QStringLiteral("macAddress"), *m);
    if (const auto v = vendor())
        o.insert(QStringLiteral("vendor"), *v);
    if (const auto h = hostname())
        o.insert(QStringLiteral("hostname"), *h);
    return o;
}
