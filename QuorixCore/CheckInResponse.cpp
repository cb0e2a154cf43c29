/*
 * Reads the device check-in answer from JSON. One table pairs each session state with its wire
 * string and serves both directions by linear search. fromJson first reads the status members from
 * the same top-level object, then the required "session" string, where an unknown value is logged
 * and read as none. It then reads an optional "account" object. A failed status, a missing or
 * non-text session, or a bad account fails the whole answer.
 */
#include "QuorixCore/CheckInResponse.h"

#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/QuorixLogger.h"

#include <array>

namespace {

constexpr std::array<std::pair<CheckInResponse::Session, const char *>, 4> sessionNames{{
    {CheckInResponse::Session::none, "none"},
    {CheckInResponse::Session::valid, "valid"},
    {CheckInResponse::Session::expired, "expired"},
    {CheckInResponse::Session::revoked, "revoked"},
}};

const QuorixLogger &transportLogger()
{
    static const QuorixLogger logger(QStringLiteral("transport"));
    return logger;
}

} // namespace

QString CheckInResponse::rawValue(Session session)
{
    for (const auto &[value, name] : sessionNames) {
        if (value == session)
            return QString::fromLatin1(name);
    }
    // Only for a value outside the table; gives the empty text.
    return QString();
}

std::optional<CheckInResponse::Session> CheckInResponse::sessionFromRawValue(const QString &text)
{
    for (const auto &[value, name] : sessionNames) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

QJsonValue CheckInResponse::sessionToJson(Session session)
{
    return QJsonValue(rawValue(session));
}

std::optional<CheckInResponse::Session> CheckInResponse::sessionFromJson(const QJsonValue &value)
{
    // A non-string fails here instead of being read as none, unlike the session inside fromJson.
    if (!value.isString())
        return std::nullopt;
    return sessionFromRawValue(value.toString());
}

std::optional<CheckInResponse> CheckInResponse::fromJson(const QJsonObject &object)
{
    // The status is parsed from the whole object, so its members share the top level with
    // "session" and "account".
    std::optional<ServiceStatus> status = ServiceStatus::fromJson(object);
    if (!status)
        return std::nullopt;

    // A fresh reader, so its ok() reflects only the session and account reads.
    QuorixJsonReader reader(object);
    const QString sessionText = reader.requiredString(QStringLiteral("session"));
    if (!reader.ok())
        return std::nullopt;
    std::optional<Session> session = sessionFromRawValue(sessionText);
    if (!session) {
        // A newer service may know more states; reading one as none keeps the stored account.
        transportLogger().warning(QString::fromLatin1(unknownSessionWarning));
        session = Session::none;
    }

    // Absent, the account stays none; present, it must decode fully or the whole answer fails.
    const std::optional<QJsonObject> accountObject = reader.optionalObject(QStringLiteral("account"));
    if (!reader.ok())
        return std::nullopt;
    std::optional<AccountSummary> account;
    if (accountObject) {
        account = AccountSummary::fromJson(*accountObject);
        if (!account)
            return std::nullopt;
    }
    return CheckInResponse{*std::move(status), *session, std::move(account)};
}

std::optional<CheckInResponse> CheckInResponse::decode(const QByteArray &json)
{
    return QuorixJson::decode<CheckInResponse>(json);
}
