#pragma once

#include "Pexora/probes/PXRtspProbeResult.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

// Asks one TCP port of one local host whether an RTSP server answers there and whether it
// describes a video stream: OPTIONS, then (when the answer is RTSP) DESCRIBE of the root path, all
// within one time limit. Keeps no state between calls. The exchange runs on the calling thread,
// which must run an event loop; the parsing helpers are pure and safe from any thread.
class PXRtspProbe
{
public:
    PXRtspProbe() = delete;

    using Result = PXRtspProbeResult;
    // Absent: no RTSP server answered within the limit (or the host was refused as not local).
    using Completion = std::function<void(std::optional<Result>)>;

    // The status code and the kept headers of one reply.
    struct Response {
        std::optional<int> statusCode;
        QMap<QString, QString> headers;
        friend bool operator==(const Response &, const Response &) = default;
    };

    // Ends a running probe early. Use on the thread that started it.
    class Handle
    {
    public:
        Handle() = default;
        // Ends the probe at once; its completion runs with absent before this returns.
        // Does nothing once the probe has ended.
        void cancel() const;
        bool isRunning() const { return !m_exchange.isNull(); }

    private:
        friend class PXRtspProbe;
        explicit Handle(QObject *exchange)
            : m_exchange(exchange)
        {
        }
        QPointer<QObject> m_exchange;
    };

    static constexpr qsizetype chunkBytes = 16384;        // most bytes taken per receive
    static constexpr qsizetype replyLimitBytes = 65535;   // a reply is read no further than past this
    static constexpr qsizetype prefixCharacters = 16384;  // kept of the described reply
    static constexpr qsizetype headerValueCharacters = 1024;

    // Connects, asks and reads within `timeout`; `completion` runs exactly once, on this thread,
    // never inside this call. A host that fails the locality test (or a name whose resolved
    // addresses all fail it) is refused before any packet goes to it. When `context` is given and
    // is destroyed first, the probe stops and `completion` never runs.
    static Handle probeRtsp(const QString &address, quint16 port, std::chrono::milliseconds timeout,
                            QObject *context, Completion completion);

    // "rtsp://" + host + ":" + port + "/", an IPv6 literal in brackets.
    static QString url(const QString &address, quint16 port);
    static QByteArray optionsRequest(const QString &address, quint16 port);
    static QByteArray describeRequest(const QString &address, quint16 port);

    // Whether the bytes hold a whole reply: a header block ended by an empty line and as many
    // bytes after it as "Content-Length" announces.
    static bool isComplete(const QByteArray &bytes);
    // Strict UTF-8; absent for empty or malformed bytes.
    static std::optional<QString> decodeReply(const QByteArray &bytes);
    static bool isRtspReply(const QString &reply);
    static Response parseResponse(const QString &reply);
    // The result of an exchange from its two replies; absent unless the OPTIONS reply is RTSP.
    static std::optional<Result> resultFromReplies(const QString &address, quint16 port,
                                                   const std::optional<QString> &optionsReply,
                                                   const std::optional<QString> &describeReply);
};
