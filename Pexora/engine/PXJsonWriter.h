#pragma once

#include <QByteArray>
#include <QString>

// Compact JSON text with keys in the order they are written. QJsonObject sorts its keys, while
// the wire forms of items and evidence list them in a fixed order.
class PXJsonWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    void key(const char *name);
    void value(const QString &text);
    void value(qint64 number);
    // Already encoded JSON text, e.g. a nested object from another writer.
    void raw(const QByteArray &json);

    const QByteArray &text() const { return m_out; }

    static QByteArray quoted(const QString &text);

private:
    void separate();

    QByteArray m_out;
    bool m_needsComma = false;
};
