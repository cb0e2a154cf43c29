/*
 * Checks whether a local host and port speak RTSP by sending OPTIONS and, when the answer begins
 * like an RTSP reply, DESCRIBE on the same connection, then turns the replies into a Result.
 * probeRtsp creates an Exchange, which owns the connection and the time limit, and starts it from
 * the event loop. The Exchange reads each reply in chunks until isComplete accepts it or it passes
 * replyLimitBytes, decodes it as strict UTF-8 and moves on to the next phase. finish acts only on
 * its first call, running the completion unless the context has gone; the static helpers build
 * requests and parse replies without shared state.
 */
#include "Pexora/probes/PXRtspProbe.h"

#include "Pexora/probes/PXLocalConnection.h"
#include "Pexora/probes/PXProbesLog.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>

#include <limits>

namespace {

// Plain blanks only: a line break inside a value makes it no number, as it should.
bool isBlank(QChar c)
{
    // Spaces, tabs and other Unicode spaces count; line feed, carriage return, vertical tab, form
    // feed, next line and the line and paragraph separators do not.
    return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x0B)
        && c != QChar(0x0C) && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029);
}

QStringView trimBlanks(QStringView text)
{
    // Example: " 42\r" becomes "42\r", which parseDecimal then rejects.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// A decimal integer with an optional sign and nothing else; absent on overflow.
std::optional<qint64> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text or a lone sign is no number.
    if (i == text.size())
        return std::nullopt;
    quint64 value = 0;
    // A negative value may reach one past the positive maximum, so -9223372036854775808 parses.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // Checked before multiplying: with the positive limit, value 922337203685477580 accepts
        // digit 7 (giving the maximum) but refuses 8, since (limit - 8) / 10 is
        // 922337203685477579.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Unsigned negation wraps and the conversion to qint64 yields the negative value, the minimum
    // included.
    return negative ? qint64(0 - value) : qint64(value);
}

// The first `count` user-perceived characters.
QString leftCharacters(const QString &text, qsizetype count)
{
    // A grapheme holds at least one UTF-16 unit, so text of at most `count` units has at most
    // `count` characters.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // Fewer than `count` boundaries remain: the whole text fits.
        if (next < 0)
            return text;
        position = next;
        ++taken;
    }
    return text.left(position);
}

// One probe: a connection, a time limit parented to its socket, two requests in turn. The first
// outcome (an answer, a failure, the limit, a cancel) ends it; everything else is then dropped.
class Exchange : public QObject
{
public:
    // The separate context flag tells a destroyed context (null guard) apart from none given at
    // all.
    Exchange(const QString &address, quint16 port, QObject *context, PXRtspProbe::Completion completion)
        : m_address(address)
        , m_port(port)
        , m_connection(new PXLocalConnection(this))
        , m_timer(new QTimer(m_connection->socket()))
        , m_context(context)
        , m_hasContext(context != nullptr)
        , m_completion(std::move(completion))
    {
        QTcpSocket *socket = m_connection->socket();
        // Qt reads from the kernel no further ahead than this, so a flood stays bounded.
        socket->setReadBufferSize(PXRtspProbe::chunkBytes);
        // The timer is a child of the socket and is deleted with it.
        m_timer->setSingleShot(true);
        // The limit is a promise to the caller: a coarse timer could fire a little early.
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        connect(m_connection, &PXLocalConnection::connected, this, &Exchange::onConnected);
        connect(m_connection, &PXLocalConnection::failed, this, [this] { finish(std::nullopt); });
        // Every way the stream can end leads to onStreamEnded, which lets drain take whatever is
        // buffered as the reply.
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::drain);
        connect(socket, &QTcpSocket::errorOccurred, this, &Exchange::onStreamEnded);
        connect(socket, &QTcpSocket::readChannelFinished, this, &Exchange::onStreamEnded);
        connect(socket, &QTcpSocket::disconnected, this, &Exchange::onStreamEnded);
        // The context's destruction ends the probe without running the completion.
        if (context)
            connect(context, &QObject::destroyed, this, &Exchange::abandon);
    }

    void start(std::chrono::milliseconds timeout)
    {
        // Cancelled before its start came round: it never connects.
        if (m_phase == Phase::done)
            return;
        // A zero or negative limit fails at once, still from the event loop because start itself
        // is queued.
        if (timeout.count() <= 0) {
            finish(std::nullopt);
            return;
        }
        m_timer->start(timeout);
        m_connection->connectToHost(m_address, m_port);
    }

    void cancel() { finish(std::nullopt); }

private:
    enum class Phase { connecting, options, describe, done };

    void onConnected()
    {
        // Ignores a connection reported after the probe has ended.
        if (m_phase != Phase::connecting)
            return;
        send(Phase::options, PXRtspProbe::optionsRequest(m_address, m_port));
    }

    void send(Phase phase, const QByteArray &request)
    {
        m_phase = phase;
        // Each phase collects its own reply from an empty buffer.
        m_buffer.clear();
        QTcpSocket *socket = m_connection->socket();
        // A socket no longer connected, or a short write, counts as no reply; in the DESCRIBE
        // phase that still yields a result from the OPTIONS reply alone.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->write(request) != request.size()) {
            replyEnded(std::nullopt);
            return;
        }
        // Bytes of this reply may already wait in the socket (a server that answered both at once).
        drain();
    }

    void onStreamEnded()
    {
        if (m_phase != Phase::options && m_phase != Phase::describe)
            return;
        // Remembered so drain, after taking what is left, treats the buffer as the whole reply.
        m_streamEnded = true;
        drain();
    }

    // Takes what the socket holds, a chunk at a time, until the reply is whole, too long or over.
    void drain()
    {
        if (m_phase != Phase::options && m_phase != Phase::describe)
            return;
        QTcpSocket *socket = m_connection->socket();
        for (;;) {
            const qint64 available = socket->bytesAvailable();
            if (available <= 0)
                break;
            // At most chunkBytes per read, so the buffer passes replyLimitBytes by at most one
            // chunk.
            const QByteArray chunk = socket->read(qMin<qint64>(available, PXRtspProbe::chunkBytes));
            if (chunk.isEmpty())
                break;
            m_buffer += chunk;
            if (m_buffer.size() > PXRtspProbe::replyLimitBytes || PXRtspProbe::isComplete(m_buffer)) {
                replyEnded(PXRtspProbe::decodeReply(m_buffer));
                return;
            }
        }
        // The peer closed or failed before the reply was whole: what arrived is the reply, and
        // nothing at all decodes to none.
        if (m_streamEnded)
            replyEnded(PXRtspProbe::decodeReply(m_buffer));
    }

    void replyEnded(const std::optional<QString> &reply)
    {
        if (m_phase == Phase::options) {
            m_optionsReply = reply;
            // Without an RTSP-looking OPTIONS reply, DESCRIBE is never sent.
            if (!m_optionsReply || !PXRtspProbe::isRtspReply(*m_optionsReply)) {
                finish(std::nullopt);
                return;
            }
            send(Phase::describe, PXRtspProbe::describeRequest(m_address, m_port));
        } else if (m_phase == Phase::describe) {
            finish(PXRtspProbe::resultFromReplies(m_address, m_port, m_optionsReply, reply));
        }
    }

    void abandon()
    {
        // Dropped first so finish cannot run it.
        m_completion = nullptr;
        finish(std::nullopt);
    }

    void finish(std::optional<PXRtspProbe::Result> result)
    {
        if (m_phase == Phase::done)
            return;
        // Marked done before anything else, so any signal or call reaching the object during
        // teardown returns at once.
        m_phase = Phase::done;
        m_timer->stop();
        QObject::disconnect(m_connection->socket(), nullptr, this, nullptr);
        m_connection->cancel();
        // The object lives on until the event loop runs again, so the completion below may still
        // use it.
        deleteLater();
        // Taken out of the member so it runs at most once, even if it cancels this probe again.
        const PXRtspProbe::Completion completion = std::exchange(m_completion, nullptr);
        if (completion && (!m_hasContext || m_context))
            completion(std::move(result));
    }

    const QString m_address;
    const quint16 m_port;
    PXLocalConnection *m_connection;
    QTimer *m_timer;
    QPointer<QObject> m_context;
    const bool m_hasContext;
    PXRtspProbe::Completion m_completion;
    Phase m_phase = Phase::connecting;
    QByteArray m_buffer;
    bool m_streamEnded = false;
    std::optional<QString> m_optionsReply;
};

} // namespace

void PXRtspProbe::Handle::cancel() const
{
    if (QObject *exchange = m_exchange.data())
        static_cast<Exchange *>(exchange)->cancel();
}

PXRtspProbe::Handle PXRtspProbe::probeRtsp(const QString &address, quint16 port, std::chrono::milliseconds timeout,
                                           QObject *context, Completion completion)
{
    // The probe runs on the calling thread's event loop, where the context must live too.
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    auto *exchange = new Exchange(address, port, context, std::move(completion));
    // Started from the event loop, so the completion never runs inside this call.
    QMetaObject::invokeMethod(
        exchange, [exchange, timeout] { exchange->start(timeout); }, Qt::QueuedConnection);
    return Handle(exchange);
}

QString PXRtspProbe::url(const QString &address, quint16 port)
{
    QString host = PXLocalConnection::bareHost(address);
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 literal: brackets, and a zone written as "%25" the way URLs must carry it.
        host.replace(QLatin1String("%"), QLatin1String("%25"));
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    return QLatin1String("rtsp://") + host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/');
}

QByteArray PXRtspProbe::optionsRequest(const QString &address, quint16 port)
{
    // CSeq 1 and 2 number the two requests of one connection in the order they are sent.
    return QByteArray("OPTIONS ") + url(address, port).toUtf8()
        + " RTSP/1.0\r\n"
          "CSeq: 1\r\n"
          "User-Agent: Pexora/1\r\n"
          "\r\n";
}

QByteArray PXRtspProbe::describeRequest(const QString &address, quint16 port)
{
    // Accept asks for an SDP description, whose "m=video" line resultFromReplies looks for.
    return QByteArray("DESCRIBE ") + url(address, port).toUtf8()
        + " RTSP/1.0\r\n"
          "CSeq: 2\r\n"
          "Accept: application/sdp\r\n"
          "User-Agent: Pexora/1\r\n"
          "\r\n";
}

std::optional<QString> PXRtspProbe::decodeReply(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Keep a leading byte-order mark as text, so character and byte counts stay in step.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Invalid or cut-off UTF-8 makes the whole reply absent; nothing is replaced.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool PXRtspProbe::isComplete(const QByteArray &bytes)
{
    // Only whole UTF-8 counts: a reply cut inside a character is not complete yet.
    if (!bytes.isEmpty() && !decodeReply(bytes))
        return false;
    // The head ends at the first empty line; without one the reply is still open.
    const qsizetype blank = bytes.indexOf("\r\n\r\n");
    if (blank < 0)
        return false;
    // Example: a 60-byte head gives headLength 64; with Content-Length 100 a 150-byte buffer is
    // still open (86 < 100), a 164-byte one complete. A negative length completes at the blank
    // line.
    const qint64 headLength = blank + 4;
    qint64 contentLength = 0;
    const QString head = QString::fromUtf8(bytes.left(blank));
    // The first line containing "content-length:" decides; a value that is no decimal integer
    // counts as 0.
    for (const QStringView line : QStringView(head).split(u"\r\n")) {
        if (!line.contains(QLatin1String("content-length:"), Qt::CaseInsensitive))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        contentLength = parseDecimal(trimBlanks(line.mid(colon + 1))).value_or(0);
        break;
    }
    // Compared as a difference: an announced length near the integer limit must not overflow.
    return qint64(bytes.size()) - headLength >= contentLength;
}

bool PXRtspProbe::isRtspReply(const QString &reply)
{
    return reply.startsWith(QLatin1String("RTSP/"), Qt::CaseInsensitive);
}

PXRtspProbe::Response PXRtspProbe::parseResponse(const QString &reply)
{
    Response response;
    // Lines split on LF alone; header lines are trimmed below, which drops their trailing CR.
    const QList<QStringView> lines = QStringView(reply).split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return response;

    // The status line ends at CRLF: a reason-less "RTSP/1.0 200" still carries its code.
    QStringView status = lines.first();
    if (status.endsWith(QLatin1Char('\r')))
        status.chop(1);
    // Example: "RTSP/1.0  404 Not Found" gives status 404; a code outside int's range leaves
    // statusCode untouched.
    const QList<QStringView> pieces = status.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        const std::optional<qint64> code = parseDecimal(pieces[1]);
        if (code && *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max())
            response.statusCode = int(*code);
    }

    // Every line after the status is scanned; only Public and Server are kept, keyed in lower
    // case, each value trimmed and cut to headerValueCharacters characters.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon).toString().toLower();
        if (name != QLatin1String("public") && name != QLatin1String("server"))
            continue;
        response.headers.insert(name, leftCharacters(trimBlanks(line.mid(colon + 1)).toString(), headerValueCharacters));
    }
    return response;
}

std::optional<PXRtspProbe::Result> PXRtspProbe::resultFromReplies(const QString &address, quint16 port,
                                                                  const std::optional<QString> &optionsReply,
                                                                  const std::optional<QString> &describeReply)
{
    if (!optionsReply || !isRtspReply(*optionsReply))
        return std::nullopt;
    // The DESCRIBE reply is preferred when it looks like RTSP; otherwise status and headers come
    // from OPTIONS.
    const QString &reply = describeReply && isRtspReply(*describeReply) ? *describeReply : *optionsReply;
    const Response parsed = parseResponse(reply);
    Result result;
    result.address = address;
    result.port = port;
    result.statusCode = parsed.statusCode;
    result.headers = parsed.headers;
    // Any "m=video" in the chosen reply, in any letter case, sets hasVideo.
    result.hasVideo = reply.contains(QLatin1String("m=video"), Qt::CaseInsensitive);
    result.responsePrefix = leftCharacters(reply, prefixCharacters);
    return result;
}
