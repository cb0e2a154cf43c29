/*
 * Appends compact JSON tokens to one buffer, placing commas with a single flag. A value or closing
 * bracket sets the flag, an opening bracket or key clears it, and separate writes a comma first
 * when it is set. The writer checks nothing: callers must balance begin and end calls and give a
 * key before each object value.
 */
#include "Pexora/engine/PXJsonWriter.h"

void PXJsonWriter::separate()
{
    if (m_needsComma)
        m_out += ',';
}

void PXJsonWriter::beginObject()
{
    separate();
    m_out += '{';
    // Cleared so the first element follows the bracket without a comma.
    m_needsComma = false;
}

void PXJsonWriter::endObject()
{
    m_out += '}';
    m_needsComma = true;
}

void PXJsonWriter::beginArray()
{
    separate();
    m_out += '[';
    m_needsComma = false;
}

void PXJsonWriter::endArray()
{
    m_out += ']';
    m_needsComma = true;
}

void PXJsonWriter::key(const char *name)
{
    separate();
    m_out += quoted(QString::fromLatin1(name));
    m_out += ':';
    // Cleared so the value follows the colon directly.
    m_needsComma = false;
}

void PXJsonWriter::value(const QString &text)
{
    separate();
    m_out += quoted(text);
    m_needsComma = true;
}

void PXJsonWriter::value(qint64 number)
{
    separate();
    m_out += QByteArray::number(number);
    m_needsComma = true;
}

void PXJsonWriter::raw(const QByteArray &json)
{
    separate();
    m_out += json;
    m_needsComma = true;
}

QByteArray PXJsonWriter::quoted(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}
