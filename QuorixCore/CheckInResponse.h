#pragma once

#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/ServiceStatus.h"

#include <QJsonValue>

// The answer to a device check-in; read only, never written.
struct CheckInResponse
{
    // The state of the session whose token went with the check-in.
    enum class Session { none, valid, expired, revoked };

    static constexpr const char *unknownSessionWarning =
        "A session state this version does not recognise was read as none";

    ServiceStatus status;
    Session session = Session::none;
    std::optional<AccountSummary> account;

    static QString rawValue(Session session);
    // Exact, case-sensitive match of the four raw strings.
    static std::optional<Session> sessionFromRawValue(const QString &rawValue);
    // A session state on its own is one JSON string; an unknown string fails in this form.
    static QJsonValue sessionToJson(Session session);
    static std::optional<Session> sessionFromJson(const QJsonValue &value);

    // The status members stand at the top level beside "session" and "account". An unknown
    // session string reads as none with one warning on "quorix.transport".
    static std::optional<CheckInResponse> fromJson(const QJsonObject &object);
    static std::optional<CheckInResponse> decode(const QByteArray &json);

    bool operator==(const CheckInResponse &) const = default;
};
