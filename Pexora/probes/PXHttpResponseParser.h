#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

// An incremental, bounded reader of one HTTP/1.x response as a device sends it: status line,
// header section (line length, total size and count limited), then a body delimited by
// Content-Length, chunked coding or the end of the connection. Interim 1xx responses are skipped.
// It holds no more than one line of its own; body bytes go straight to the caller.
class PXHttpResponseParser
{
public:
    struct Limits {
        qsizetype maxLineLength = 16384;
        qsizetype maxHeaderBytes = 65536;
        int maxHeaderCount = 256;
        int maxInterimResponses = 8;
    };

    explicit PXHttpResponseParser(bool headRequest = false);
    PXHttpResponseParser(bool headRequest, Limits limits);

    // Consumes bytes and appends body bytes to *body. False once the response is malformed or
    // breaks a limit (errorString() says which); later calls change nothing.
    bool feed(QByteArrayView bytes, QByteArray *body);
    // The peer closed the connection. True when that ends the response properly (a body delimited
    // by the close, or a response already complete).
    bool finishAtClose();

    bool headersComplete() const { return m_headersComplete; }
    bool isComplete() const { return m_state == State::complete; }
    bool hasFailed() const { return m_state == State::failed; }
    int statusCode() const { return m_status; }
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    QString errorString() const { return m_error; }

private:
    enum class State { statusLine, headers, body, bodyUntilClose, chunkSize, chunkData, chunkDataEnd, trailers, complete, failed };

    bool fail(const QString &error);
    bool takeLine(QByteArrayView bytes, qsizetype *at, QByteArray *line);
    bool handleLine(const QByteArray &line);
    bool handleStatusLine(const QByteArray &line);
    bool handleHeaderLine(const QByteArray &line, bool trailer);
    bool endOfHeaders();
    bool handleChunkSize(const QByteArray &line);

    bool m_headRequest;
    Limits m_limits;
    State m_state = State::statusLine;
    QByteArray m_line;
    int m_status = 0;
    int m_interim = 0;
    bool m_headersComplete = false;
    qsizetype m_headerBytes = 0;
    qint64 m_remaining = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QString m_error;
};
