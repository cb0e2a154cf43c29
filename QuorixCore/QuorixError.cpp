/*
 * Builds the three kinds of service error and gives each a user message and a fixed safe text. A
 * status error keeps its HTTP code, a transport error its reason text, and an invalid response
 * neither.
 */
#include "QuorixCore/QuorixError.h"

QuorixError::QuorixError(Kind kind, int code, QString reason)
    : m_kind(kind), m_statusCode(code), m_reason(std::move(reason))
{
}

QuorixError QuorixError::status(int code)
{
    return QuorixError(Kind::status, code, QString());
}

QuorixError QuorixError::transport(const QString &reason)
{
    // The code is 0 for every kind but status, and only status reads it.
    return QuorixError(Kind::transport, 0, reason);
}

QuorixError QuorixError::invalidResponse()
{
    return QuorixError(Kind::invalidResponse, 0, QString());
}

QString QuorixError::errorDescription() const
{
    switch (m_kind) {
    case Kind::status:
        // Only these five codes get tailored text; any other code, such as 500, gets the generic
        // message with its number, "(HTTP 500)".
        switch (m_statusCode) {
        case 401:
            return QStringLiteral("Your sign-in expired. Sign in with Apple again.");
        case 403:
            return QStringLiteral("This is not available for this version of the app.");
        case 413:
            return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again.");
        case 429:
            return QStringLiteral("Too many requests. Wait a little and try again.");
        case 503:
            return QStringLiteral("The service is not available right now. Try again later.");
        default:
            return QStringLiteral("The service could not complete the request (HTTP ") + QString::number(m_statusCode)
                + QStringLiteral(").");
        }
    case Kind::transport:
        // The reason must equal uploadTimedOutReason exactly; any other reason, the empty one
        // included, gets the unreachable message.
        if (m_reason == QLatin1String(uploadTimedOutReason))
            return QStringLiteral("The log archive took too long to send. Try again on a faster connection, or "
                                  "choose a shorter timeframe.");
        return QStringLiteral("The service cannot be reached. You can continue offline.");
    case Kind::invalidResponse:
        break;
    }
    // invalidResponse, and any kind value outside the enumerators, ends here.
    return QStringLiteral("The service gave an answer this version does not understand.");
}

QString QuorixError::safeDescription() const
{
    switch (m_kind) {
    case Kind::status:
        // The safe text carries only the kind and the status code, never the transport reason.
        return QStringLiteral("QuorixError.status(") + QString::number(m_statusCode) + QLatin1Char(')');
    case Kind::transport:
        return QStringLiteral("QuorixError.transport");
    case Kind::invalidResponse:
        break;
    }
    return QStringLiteral("QuorixError.invalidResponse");
}
