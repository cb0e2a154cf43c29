/*
 * Turns the service client's request records into JSON objects and reads its answers back into
 * records. Each toJson writes fixed keys from the members and adds an optional member only through
 * QuorixJson::insertOptional. Each decode passes the raw bytes to QuorixJson::decode for its own
 * type. Each fromJson reads every field through one QuorixJsonReader and checks ok() once, after
 * all reads, so a single missing or mistyped field turns the whole answer into none.
 */
#include "ServiceRecords.h"

#include "QuorixCore/QuorixJsonReader.h"

#include <QJsonArray>

CheckInBody CheckInBody::from(const DeviceDescription &device)
{
    // Positional initialisation: the values must stay in the member order of CheckInBody
    // (deviceID, model, osVersion, locale), or fields land under the wrong keys.
    return {device.id, device.model, device.osVersion, device.locale};
}

QJsonObject CheckInBody::toJson() const
{
    return {{QStringLiteral("deviceID"), deviceID},
            {QStringLiteral("model"), model},
            {QStringLiteral("osVersion"), osVersion},
            {QStringLiteral("locale"), locale}};
}

QJsonObject SignInBody::toJson() const
{
    QJsonObject o{{QStringLiteral("identityToken"), identityToken},
                  {QStringLiteral("nonce"), nonce},
                  {QStringLiteral("sessionToken"), sessionToken},
                  {QStringLiteral("deviceID"), deviceID},
                  {QStringLiteral("name"), name}};
    QuorixJson::insertOptional(o, QStringLiteral("authorizationCode"), authorizationCode);
    return o;
}

QJsonObject AppleStartBody::toJson() const
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("nonceHash"), nonceHash},
            {QStringLiteral("verifierHash"), verifierHash},
            {QStringLiteral("deviceID"), deviceID}};
}

QJsonObject AppleCompleteBody::toJson() const
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("ticket"), ticket},
            {QStringLiteral("verifier"), verifier},
            {QStringLiteral("sessionToken"), sessionToken}};
}

QJsonObject TapBody::toJson() const
{
    return {{QStringLiteral("destination"), destination}};
}

QJsonObject DiagnosticBody::toJson() const
{
    QJsonObject o{{QStringLiteral("deviceID"), deviceID},
                  {QStringLiteral("model"), model},
                  {QStringLiteral("osVersion"), osVersion},
                  {QStringLiteral("description"), description},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("bytes"), double(bytes)}};
    QuorixJson::insertOptional(o, QStringLiteral("category"), category);
    return o;
}

std::optional<DiagnosticTicket> DiagnosticTicket::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    // The record is built before the check and returned only when every one of the three reads
    // succeeded.
    DiagnosticTicket ticket{reader.requiredString(QStringLiteral("id")),
                            reader.requiredString(QStringLiteral("reference")),
                            reader.requiredString(QStringLiteral("uploadToken"))};
    if (!reader.ok())
        return std::nullopt;
    return ticket;
}

std::optional<DiagnosticTicket> DiagnosticTicket::decode(const QByteArray &json)
{
    return QuorixJson::decode<DiagnosticTicket>(json);
}

std::optional<AppleStartResponse> AppleStartResponse::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    // Whether the text forms an acceptable link is decided by the reader's requiredLink; this
    // function only checks the reader's ok().
    AppleStartResponse answer{reader.requiredLink(QStringLiteral("authorizationURL"))};
    if (!reader.ok())
        return std::nullopt;
    return answer;
}

std::optional<AppleStartResponse> AppleStartResponse::decode(const QByteArray &json)
{
    return QuorixJson::decode<AppleStartResponse>(json);
}

std::optional<AppsBody> AppsBody::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    // An empty apps array passes the loop below and yields an empty list, not none.
    const QJsonArray array = reader.requiredArray(QStringLiteral("apps"));
    if (!reader.ok())
        return std::nullopt;
    AppsBody body;
    body.apps.reserve(array.size());
    for (const QJsonValue &element : array) {
        // A single bad element fails the whole answer. For example, [{valid app}, 3] gives none
        // even though the first element decoded.
        if (!element.isObject())
            return std::nullopt;
        std::optional<PromotedApp> app = PromotedApp::fromJson(element.toObject());
        if (!app)
            return std::nullopt;
        body.apps.append(std::move(*app));
    }
    return body;
}

std::optional<AppsBody> AppsBody::decode(const QByteArray &json)
{
    return QuorixJson::decode<AppsBody>(json);
}
