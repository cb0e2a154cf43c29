/*
 * Parses one HTTP/1.x response from bytes as they arrive, split anywhere. feed walks a state
 * machine. In the line states, takeLine keeps only the unfinished line across calls and hands each
 * whole line to handleLine, which dispatches to the status, header, chunk-size and trailer
 * handlers. In the body states, feed copies bytes straight into the caller's buffer. endOfHeaders
 * picks the body framing, finishAtClose settles the response when the peer closes, and every error
 * goes through fail, whose state is final.
 */
#include "Pexora/probes/PXHttpResponseParser.h"

#include <algorithm>
#include <optional>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Header names must be ASCII tokens: control bytes, space, DEL, bytes above 127 and the separators
// listed here are rejected.
bool isTokenChar(char c)
{
    const uchar u = uchar(c);
    if (u <= 32 || u >= 127)
        return false;
    return !QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c);
}

} // namespace

PXHttpResponseParser::PXHttpResponseParser(bool headRequest)
    : PXHttpResponseParser(headRequest, Limits())
{
}

PXHttpResponseParser::PXHttpResponseParser(bool headRequest, Limits limits)
    : m_headRequest(headRequest)
    , m_limits(limits)
{
}

bool PXHttpResponseParser::fail(const QString &error)
{
    // Once failed, feed returns false at once and finishAtClose keeps this first error message.
    m_state = State::failed;
    m_error = error;
    m_line.clear();
    return false;
}

// Appends bytes up to and including the next line feed to the pending line; true when a whole
// line (without its CR LF) is in *line.
bool PXHttpResponseParser::takeLine(QByteArrayView bytes, qsizetype *at, QByteArray *line)
{
    const qsizetype newline = bytes.indexOf('\n', *at);
    const qsizetype end = newline == -1 ? bytes.size() : newline;
    // The pending part plus the new bytes up to the line feed are counted, the CR included, so a
    // long line split over many calls is still caught.
    if (m_line.size() + (end - *at) > m_limits.maxLineLength) {
        fail(QStringLiteral("The server's response has a line that is too long."));
        return false;
    }
    m_line.append(bytes.sliced(*at, end - *at));
    *at = newline == -1 ? bytes.size() : newline + 1;
    if (newline == -1)
        return false;
    // A line ending in a bare line feed is accepted too; only one trailing CR is removed.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    *line = std::move(m_line);
    // Reset explicitly so the next line starts from an empty buffer after the move.
    m_line = QByteArray();
    return true;
}

bool PXHttpResponseParser::feed(QByteArrayView bytes, QByteArray *body)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        switch (m_state) {
        case State::failed:
            return false;
        case State::complete:
            return true; // anything after the response is not ours to read
        case State::body:
        case State::chunkData: {
            // Copies at most what the current body or chunk still owes; for a 10-byte chunk fed 4
            // bytes, 6 stay in m_remaining for the next call.
            const qint64 take = std::min<qint64>(m_remaining, bytes.size() - at);
            body->append(bytes.sliced(at, take));
            at += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_state == State::body ? State::complete : State::chunkDataEnd;
            break;
        }
        case State::bodyUntilClose:
            body->append(bytes.sliced(at));
            at = bytes.size();
            break;
        default: {
            QByteArray line;
            // A false return without failure means the line is still incomplete and every byte was
            // consumed, so the loop ends.
            if (!takeLine(bytes, &at, &line)) {
                if (m_state == State::failed)
                    return false;
                break;
            }
            if (!handleLine(line))
                return false;
            break;
        }
        }
    }
    // Also reached with empty input, which changes nothing.
    return m_state != State::failed;
}

bool PXHttpResponseParser::handleLine(const QByteArray &line)
{
    switch (m_state) {
    case State::statusLine:
        return handleStatusLine(line);
    case State::headers:
        return handleHeaderLine(line, false);
    case State::trailers:
        return handleHeaderLine(line, true);
    case State::chunkSize:
        return handleChunkSize(line);
    case State::chunkDataEnd:
        if (!line.isEmpty())
            return fail(QStringLiteral("The server's response was malformed."));
        m_state = State::chunkSize;
        return true;
    default:
        return fail(QStringLiteral("The server's response was malformed."));
    }
}

bool PXHttpResponseParser::handleStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK": version, three digits, an optional reason.
    if (!line.startsWith("HTTP/") || line.size() < 12 || !isDigit(line.at(5)) || line.at(6) != '.'
        || !isDigit(line.at(7)) || line.at(8) != ' ' || !isDigit(line.at(9)) || !isDigit(line.at(10))
        || !isDigit(line.at(11)) || (line.size() > 12 && line.at(12) != ' '))
        return fail(QStringLiteral("The server's response was malformed."));
    // For "HTTP/1.1 204" the digits at offsets 9 to 11 give 204; a code below 100 such as "099" is
    // rejected.
    m_status = (line.at(9) - '0') * 100 + (line.at(10) - '0') * 10 + (line.at(11) - '0');
    if (m_status < 100)
        return fail(QStringLiteral("The server's response was malformed."));
    // Clearing here drops the headers of any interim 1xx response, and the header byte count
    // restarts from this status line.
    m_headers.clear();
    m_headerBytes = line.size();
    m_state = State::headers;
    return true;
}

bool PXHttpResponseParser::handleHeaderLine(const QByteArray &line, bool trailer)
{
    if (line.isEmpty())
        return trailer ? (m_state = State::complete, true) : endOfHeaders();
    // The 2 counts the CR LF that takeLine stripped.
    m_headerBytes += line.size() + 2;
    if (m_headerBytes > m_limits.maxHeaderBytes)
        return fail(QStringLiteral("The server's response headers are too large."));
    if (trailer)
        return true; // counted against the limit, otherwise ignored
    if ((line.at(0) == ' ' || line.at(0) == '\t')) {
        // A folded continuation of the previous field.
        if (m_headers.isEmpty())
            return fail(QStringLiteral("The server's response was malformed."));
        m_headers.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // Rejects a line without a colon and one whose name is empty.
    if (colon <= 0)
        return fail(QStringLiteral("The server's response was malformed."));
    const QByteArray name = line.left(colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar))
        return fail(QStringLiteral("The server's response was malformed."));
    if (m_headers.size() >= m_limits.maxHeaderCount)
        return fail(QStringLiteral("The server's response has too many headers."));
    // Names keep their case and order; values lose surrounding whitespace.
    m_headers.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

bool PXHttpResponseParser::endOfHeaders()
{
    // Every 1xx except 101 is interim; more than maxInterimResponses of them fail, otherwise the
    // parser waits for another status line.
    if (m_status < 200 && m_status != 101) {
        // 100 Continue and friends precede the real response.
        if (++m_interim > m_limits.maxInterimResponses)
            return fail(QStringLiteral("The server's response was malformed."));
        m_state = State::statusLine;
        return true;
    }
    m_headersComplete = true;
    // A HEAD reply, 101, 204 and 304 carry no body whatever their headers say.
    if (m_headRequest || m_status == 101 || m_status == 204 || m_status == 304) {
        m_state = State::complete;
        return true;
    }
    bool chunked = false;
    std::optional<qint64> length;
    for (const auto &[name, value] : m_headers) {
        const QByteArray lower = name.toLower();
        if (lower == "transfer-encoding") {
            // The last Transfer-Encoding field wins, and it counts as chunked only when its value
            // ends with "chunked".
            chunked = value.toLower().trimmed().endsWith("chunked");
        } else if (lower == "content-length") {
            const QByteArray digits = value.trimmed();
            // At most 18 digits keeps the value below 10^18, inside qint64; repeated
            // Content-Length fields must agree.
            if (digits.isEmpty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), isDigit))
                return fail(QStringLiteral("The server's response was malformed."));
            const qint64 n = digits.toLongLong();
            if (length && *length != n)
                return fail(QStringLiteral("The server's response was malformed."));
            length = n;
        }
    }
    // Chunked framing takes precedence over Content-Length; with neither, the body runs until the
    // connection closes.
    if (chunked) {
        m_state = State::chunkSize;
    } else if (length) {
        m_remaining = *length;
        m_state = m_remaining == 0 ? State::complete : State::body;
    } else {
        m_state = State::bodyUntilClose;
    }
    return true;
}

bool PXHttpResponseParser::handleChunkSize(const QByteArray &line)
{
    QByteArray size = line;
    const qsizetype semicolon = size.indexOf(';');
    if (semicolon != -1)
        size.truncate(semicolon);
    size = size.trimmed();
    // At most 15 hex digits keeps the size below 2^60, so n cannot overflow; "1a;name=x" yields
    // 26.
    if (size.isEmpty() || size.size() > 15)
        return fail(QStringLiteral("The server's response was malformed."));
    qint64 n = 0;
    for (char c : size) {
        const int v = hexValue(c);
        if (v < 0)
            return fail(QStringLiteral("The server's response was malformed."));
        n = n * 16 + v;
    }
    // A zero-size chunk ends the data; trailer lines follow, up to an empty line.
    if (n == 0) {
        m_state = State::trailers;
    } else {
        m_remaining = n;
        m_state = State::chunkData;
    }
    return true;
}

bool PXHttpResponseParser::finishAtClose()
{
    if (m_state == State::bodyUntilClose)
        m_state = State::complete;
    if (m_state == State::complete)
        return true;
    // A close in any other state cuts the response short; an earlier error is kept rather than
    // overwritten.
    if (m_state != State::failed)
        fail(QStringLiteral("The network connection was lost."));
    return false;
}
