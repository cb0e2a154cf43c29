/*
 * Converts a diagnostic receipt between a JSON object, encoded bytes and the struct. decode passes
 * the bytes to the shared QuorixJson template for this type, and encode serializes toJson().
 */
#include "QuorixCore/DiagnosticReceipt.h"

#include "QuorixCore/QuorixJsonReader.h"

std::optional<DiagnosticReceipt> DiagnosticReceipt::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    DiagnosticReceipt receipt{
        reader.requiredString(QStringLiteral("id")),
        reader.requiredString(QStringLiteral("reference")),
        reader.requiredString(QStringLiteral("receivedAt")),
    };
    // All three fields are read before this check, so a single failed read makes ok() false and
    // refuses the whole receipt instead of keeping empty texts.
    if (!reader.ok())
        return std::nullopt;
    return receipt;
}

std::optional<DiagnosticReceipt> DiagnosticReceipt::decode(const QByteArray &json)
{
    return QuorixJson::decode<DiagnosticReceipt>(json);
}

QJsonObject DiagnosticReceipt::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("receivedAt"), receivedAt},
    };
}

QByteArray DiagnosticReceipt::encode() const
{
    return QuorixJson::encode(toJson());
}
