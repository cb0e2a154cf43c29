#pragma once

#include <QString>

// A failed exchange with the service.
class QuorixError
{
public:
    enum class Kind { status, transport, invalidResponse };

    // The reasons of transport failures.
    static constexpr const char *offlineReason = "offline";
    static constexpr const char *unavailableReason = "unavailable";
    static constexpr const char *uploadTimedOutReason = "upload timed out";

    // The service answered with a status outside 200-299.
    static QuorixError status(int code);
    // No usable answer arrived; `reason` is short and never shown or logged.
    static QuorixError transport(const QString &reason);
    // An answer arrived but did not decode into the expected record.
    static QuorixError invalidResponse();

    Kind kind() const { return m_kind; }
    // The HTTP code of a status error; 0 for the other kinds.
    int statusCode() const { return m_statusCode; }
    // The reason of a transport error; empty for the other kinds.
    const QString &transportReason() const { return m_reason; }
    bool isStatus(int code) const { return m_kind == Kind::status && m_statusCode == code; }

    // The user text, shown in the interface.
    QString errorDescription() const;
    // The log text: the case and the status code only.
    QString safeDescription() const;

    bool operator==(const QuorixError &) const = default;

private:
    QuorixError(Kind kind, int code, QString reason);

    Kind m_kind = Kind::invalidResponse;
    int m_statusCode = 0;
    QString m_reason;
};
