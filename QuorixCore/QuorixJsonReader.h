#pragma once

#include "QuorixCore/QuorixLink.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading of one JSON object of the service: a required member that is missing, null or
// of another JSON type fails the record; an optional member reads missing and null alike as
// none, but a value of another type still fails. The first failure sticks; later reads return
// empty values and the caller checks ok() once at the end.
class QuorixJsonReader
{
public:
    explicit QuorixJsonReader(QJsonObject object) : m_object(std::move(object)) {}

    // One JSON object from bytes; none for malformed JSON or another top-level value.
    static std::optional<QJsonObject> parseObject(const QByteArray &json);

    QString requiredString(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    bool requiredBool(const QString &key);
    std::optional<bool> optionalBool(const QString &key);
    double requiredNumber(const QString &key);
    QJsonObject requiredObject(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);
    // An array whose every element is a string.
    QStringList requiredStringArray(const QString &key);
    QJsonArray requiredArray(const QString &key);
    // A string that parses as a QuorixLink; the empty string fails.
    QuorixLink requiredLink(const QString &key);
    std::optional<QuorixLink> optionalLink(const QString &key);

    const QJsonObject &object() const { return m_object; }
    // Marks the record failed, for a check of the caller's own.
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }

private:
    QJsonValue typed(const QString &key, bool required, QJsonValue::Type type);

    QJsonObject m_object;
    bool m_ok = true;
};

namespace QuorixJson {

// Writes an optional member only when present.
void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void insertOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value);
void insertOptional(QJsonObject &object, const QString &key, const std::optional<QuorixLink> &value);
// Compact UTF-8 JSON of one object.
QByteArray encode(const QJsonObject &object);

// A record of type T from bytes through T::fromJson(const QJsonObject &).
template <typename T>
std::optional<T> decode(const QByteArray &json)
{
    const std::optional<QJsonObject> object = QuorixJsonReader::parseObject(json);
    if (!object)
        return std::nullopt;
    return T::fromJson(*object);
}

// A list of records of type T from a JSON array whose every element is an object that decodes;
// one element that does not fails the whole list.
template <typename T>
std::optional<QList<T>> decodeArray(const QJsonArray &array)
{
    QList<T> records;
    records.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> record = T::fromJson(element.toObject());
        if (!record)
            return std::nullopt;
        records.append(*std::move(record));
    }
    return records;
}

} // namespace QuorixJson
