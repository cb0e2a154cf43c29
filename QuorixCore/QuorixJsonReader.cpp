/*
 * Reads and writes the service's JSON records. Every typed reader of QuorixJsonReader goes through
 * typed(), which checks that the member is present and of the right JSON type, and clears the
 * shared m_ok flag on the first mismatch. After that, later reads return empty values, so a caller
 * can read all members and check ok() once. The link readers build on the string readers with
 * QuorixLink::parse, and the QuorixJson helpers write optional members only when present.
 */
#include "QuorixCore/QuorixJsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

std::optional<QJsonObject> QuorixJsonReader::parseObject(const QByteArray &json)
{
    // Both checks are needed: text such as "[1]" or "3" parses without error but is not an object,
    // so it yields none.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The member's value when it is present, not null and of `type`; otherwise Undefined, and the
// record fails for another type, or for a missing or null required member. Undefined converts to
// the empty value of every type, so the required readers return that after a failure.
QJsonValue QuorixJsonReader::typed(const QString &key, bool required, QJsonValue::Type type)
{
    if (!m_ok)
        return QJsonValue(QJsonValue::Undefined);
    // QJsonObject::value gives Undefined for a missing key, so a missing member and a null member
    // both count as absent.
    const QJsonValue value = m_object.value(key);
    const bool absent = value.isUndefined() || value.isNull();
    // Example: optional "name" holding 5, read as String, is present and of the wrong type, so the
    // record fails; optional "name": null is absent and reads as none.
    if ((absent && required) || (!absent && value.type() != type))
        m_ok = false;
    return absent || !m_ok ? QJsonValue(QJsonValue::Undefined) : value;
}

QString QuorixJsonReader::requiredString(const QString &key)
{
    return typed(key, true, QJsonValue::String).toString();
}

std::optional<QString> QuorixJsonReader::optionalString(const QString &key)
{
    const QJsonValue value = typed(key, false, QJsonValue::String);
    return value.isUndefined() ? std::nullopt : std::optional(value.toString());
}

bool QuorixJsonReader::requiredBool(const QString &key)
{
    return typed(key, true, QJsonValue::Bool).toBool();
}

std::optional<bool> QuorixJsonReader::optionalBool(const QString &key)
{
    const QJsonValue value = typed(key, false, QJsonValue::Bool);
    return value.isUndefined() ? std::nullopt : std::optional(value.toBool());
}

double QuorixJsonReader::requiredNumber(const QString &key)
{
    // QJsonValue reports every JSON number as Double, whether it is an integer or not, so both 3
    // and 3.5 read here.
    return typed(key, true, QJsonValue::Double).toDouble();
}

QJsonObject QuorixJsonReader::requiredObject(const QString &key)
{
    return typed(key, true, QJsonValue::Object).toObject();
}

std::optional<QJsonObject> QuorixJsonReader::optionalObject(const QString &key)
{
    const QJsonValue value = typed(key, false, QJsonValue::Object);
    return value.isUndefined() ? std::nullopt : std::optional(value.toObject());
}

QJsonArray QuorixJsonReader::requiredArray(const QString &key)
{
    return typed(key, true, QJsonValue::Array).toArray();
}

QStringList QuorixJsonReader::requiredStringArray(const QString &key)
{
    const QJsonArray array = requiredArray(key);
    QStringList strings;
    // A missing, null or non-array member has already failed in requiredArray, so the empty list
    // returns without looking at elements.
    if (!m_ok)
        return strings;
    strings.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One non-string element, as in ["a", 1], fails the whole record; an empty array reads as
        // an empty list and stays ok.
        if (!element.isString()) {
            m_ok = false;
            return QStringList();
        }
        strings.append(element.toString());
    }
    return strings;
}

QuorixLink QuorixJsonReader::requiredLink(const QString &key)
{
    const QString text = requiredString(key);
    if (!m_ok)
        return QuorixLink();
    // The string read succeeded, so a failure here comes from the URI check alone; "" fails
    // because parse needs a scheme before ":".
    std::optional<QuorixLink> link = QuorixLink::parse(text);
    if (!link) {
        m_ok = false;
        return QuorixLink();
    }
    return *std::move(link);
}

std::optional<QuorixLink> QuorixJsonReader::optionalLink(const QString &key)
{
    const std::optional<QString> text = optionalString(key);
    // An absent member reads as none without failing the record; only a present string that is not
    // a URI fails it, and the none from parse is returned.
    if (!m_ok || !text)
        return std::nullopt;
    std::optional<QuorixLink> link = QuorixLink::parse(*text);
    if (!link)
        m_ok = false;
    return link;
}

namespace QuorixJson {

void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject &object, const QString &key, const std::optional<QuorixLink> &value)
{
    // The link's exact text is written, so a link that was read writes back unchanged.
    if (value)
        object.insert(key, value->text());
}

QByteArray encode(const QJsonObject &object)
{
    // Compact form has no indentation or line breaks.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace QuorixJson
