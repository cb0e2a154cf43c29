/*
 * Converts evidence and its strength to and from JSON. Strength uses a table indexed by the enum
 * value, with raw names for the JSON form and short titles for display. Evidence objects carry
 * three keys, source, detail and strength. They are written either as text through PXJsonWriter or
 * as a QJsonObject, and read back by fromJson, which reports each failure through the optional
 * error pointer.
 */
#include "Pexora/engine/PXDeviceEvidence.h"

#include "Pexora/engine/PXJsonWriter.h"

namespace {

struct Info {
    QString raw;
    QString title;
};

const std::array<Info, 4> &infos()
{
    static const std::array<Info, 4> table = {{
        {QStringLiteral("strong"), QStringLiteral("Strong")},
        {QStringLiteral("moderate"), QStringLiteral("Moderate")},
        {QStringLiteral("weak"), QStringLiteral("Weak")},
        {QStringLiteral("informational"), QStringLiteral("Info")},
    }};
    return table;
}

} // namespace

QString PXDeviceEvidence::rawValue(Strength strength)
{
    // Indexes by the enum value, so the table rows must follow the declaration order of Strength.
    return infos()[static_cast<size_t>(strength)].raw;
}

std::optional<PXDeviceEvidence::Strength> PXDeviceEvidence::strengthFromRawValue(const QString &raw)
{
    for (Strength s : allStrengths) {
        if (raw == infos()[static_cast<size_t>(s)].raw)
            return s;
    }
    return std::nullopt;
}

QString PXDeviceEvidence::title(Strength strength)
{
    // informational displays as "Info"; each other title is its raw name capitalised.
    return infos()[static_cast<size_t>(strength)].title;
}

QJsonValue PXDeviceEvidence::toJson(Strength strength)
{
    return rawValue(strength);
}

std::optional<PXDeviceEvidence::Strength> PXDeviceEvidence::strengthFromJson(const QJsonValue &value,
                                                                               QString *error)
{
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("strength: expected a string");
        return std::nullopt;
    }
    const auto s = strengthFromRawValue(value.toString());
    if (!s && error)
        *error = QStringLiteral("strength: unknown value \"%1\"").arg(value.toString());
    return s;
}

QByteArray PXDeviceEvidence::toJson() const
{
    PXJsonWriter w;
    // Keys are written in the fixed order source, detail, strength.
    w.beginObject();
    w.key("source");
    w.value(source);
    w.key("detail");
    w.value(detail);
    w.key("strength");
    w.value(rawValue(strength));
    w.endObject();
    return w.text();
}

QJsonObject PXDeviceEvidence::toJsonObject() const
{
    return QJsonObject{
        {QStringLiteral("source"), source},
        {QStringLiteral("detail"), detail},
        {QStringLiteral("strength"), rawValue(strength)},
    };
}

std::optional<PXDeviceEvidence> PXDeviceEvidence::fromJson(const QJsonValue &value, QString *error)
{
    auto fail = [error](const QString &reason) -> std::optional<PXDeviceEvidence> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("evidence: expected an object"));
    const QJsonObject o = value.toObject();
    // Presence of all three keys is checked before any type, so {"source": 1} reports the missing
    // "detail" rather than the non-string source.
    for (const char *key : {"source", "detail", "strength"}) {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k))
            return fail(QStringLiteral("evidence: missing key \"%1\"").arg(k));
    }
    const QJsonValue source = o.value(QLatin1String("source"));
    const QJsonValue detail = o.value(QLatin1String("detail"));
    if (!source.isString())
        return fail(QStringLiteral("evidence: \"source\" is not a string"));
    if (!detail.isString())
        return fail(QStringLiteral("evidence: \"detail\" is not a string"));
    // strengthFromJson writes its own message, prefixed "strength:", into the same error pointer,
    // so no second fail call is needed.
    const auto strength = strengthFromJson(o.value(QLatin1String("strength")), error);
    if (!strength)
        return std::nullopt;
    return PXDeviceEvidence{source.toString(), detail.toString(), *strength};
}

size_t qHash(PXDeviceEvidence::Strength strength, size_t seed) noexcept
{
    return qHash(PXDeviceEvidence::rawValue(strength), seed);
}

size_t qHash(const PXDeviceEvidence &evidence, size_t seed) noexcept
{
    // Combines the three fields, taking the strength by its raw text, so evidence equal in all
    // fields hashes alike.
    return qHashMulti(seed, evidence.source, evidence.detail, PXDeviceEvidence::rawValue(evidence.strength));
}
