#pragma once

#include "Pexora/probes/DataLoaderResult.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QObject;

// Fetches one page from a host of the local network, narrowly: nothing but local hosts (checked
// on the address actually connected), at most three redirects and only to local http/https
// targets, a capped body, no cookies, cache or credentials, and any certificate of a local host
// accepted while recording whether it would have been trusted. Failures come back in the result.
class DataLoader
{
public:
    DataLoader() = delete;

    using Result = DataLoaderResult;

    // The request as its caller prepares it. "User-Agent" is always replaced by "Pexora/1", and
    // the load's own timeout replaces timeoutInterval.
    struct Request {
        QUrl url;
        QByteArray method = QByteArrayLiteral("GET");
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        double timeoutInterval = 60;
    };

    // An absent result means refused: not local, not http(s), or a name that resolves to no local
    // address. Nothing was sent to the target then.
    using Completion = std::function<void(std::optional<Result>)>;

    // Starts the load on the calling thread, which must run an event loop, and calls completion on
    // that thread exactly once, never before load() returns. `context` (on the calling thread, may
    // be null) bounds the load: destroying it cancels the load and the completion is not called.
    // timeout (seconds) limits the whole load, redirects included.
    static void load(const Request &request, qint64 maxBytes, double timeout, QObject *context,
                     Completion completion);

    static constexpr char userAgent[] = "Pexora/1";
    static constexpr int maxRedirects = 3;
    static constexpr int headerValueLimit = 1024;

    // The three kept response headers, keys lower-cased and values cut to headerValueLimit
    // characters. Pure, for tests.
    static QMap<QString, QString> keptHeaders(const QList<std::pair<QByteArray, QByteArray>> &raw);
    // Whether a redirect from `current` to the Location text may be followed (target resolved
    // against current; http/https only; host passes the name test). Returns the target or nothing.
    static std::optional<QUrl> redirectTarget(const QUrl &current, const QByteArray &location);
};
