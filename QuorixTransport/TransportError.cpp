/*
 * Gives each error kind a fixed name for log text, so a description holds only the kind and the
 * numeric network error.
 */
#include "TransportError.h"

namespace {

const char *kindName(TransportError::Kind kind)
{
    switch (kind) {
    case TransportError::Kind::timedOut:
        return "timedOut";
    case TransportError::Kind::cancelled:
        return "cancelled";
    case TransportError::Kind::failed:
        return "failed";
    case TransportError::Kind::badServerResponse:
        return "badServerResponse";
    case TransportError::Kind::answerTooLarge:
        return "answerTooLarge";
    case TransportError::Kind::refusedRequest:
        return "refusedRequest";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The
    // switch has no default, so the compiler can warn when a new kind is left out.
    return "failed";
}

} // namespace

QString TransportError::safeDescription() const
{
    // For example, kind timedOut with networkError 5 gives "TransportError.timedOut (QNetworkReply
    // 5)".
    return QStringLiteral("TransportError.%1 (QNetworkReply %2)")
        .arg(QLatin1String(kindName(kind)))
        .arg(networkError);
}
