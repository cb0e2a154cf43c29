/*
 * Runs a local HTTPS fake for tests. makeCertificates() has openssl make a test authority and a
 * server certificate in a temporary folder, and start() loads them into a QSslServer on a free
 * loopback port. accept() gives each socket a Connection entry in open_. readFrom() buffers its
 * bytes (paced when readSlowly() was set), cuts out each complete request, records it, emits
 * requestReceived and hands it to respond(). respond() takes the scripted answer and either sends
 * it, stalls, or parks it in held_ until releaseHeld(). start() must succeed before baseUrl()
 * carries a real port.
 */
#include "QuorixFakeService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A buffer that grows past kMaxHead without a blank line ending the head is aborted. A declared
// Content-Length above kMaxBody is aborted too.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kMaxBody = 64 * 1024 * 1024;
// A paced connection's buffers, in the kernel and in Qt, and how often it reads.
constexpr qint64 kPacedBuffer = 16 * 1024;
// Period of the timer that keeps reading a paced connection.
constexpr int kPaceMs = 10;

// Gives the text for the status line. Codes not listed get the word "Status", while the client
// still receives the number itself.
const char *reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Runs openssl in dir with its output discarded. It returns true only if the process finishes
// within 30 seconds, exits normally and returns code 0, so a missing openssl binary also yields
// false.
bool run(const QString &dir, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"), arguments);
    // A test fixture's set-up: the certificates must exist before anything listens.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0;
}

} // namespace

// Per-socket state, held through shared_ptr so that readFrom() keeps it alive even if the
// disconnected handler removes it from open_ during respond(). Once stalled is set, no further
// requests on that connection are parsed.
struct QuorixFakeService::Connection
{
    int number = 0;
    QByteArray buffer;
    bool stalled = false;
    // Reading paced by readSlowly(): the bytes still to read slowly, at what rate, since when.
    qint64 slowLeft = 0;
    qint64 slowRate = 0;
    qint64 slowRead = 0;
    QElapsedTimer paced;
};

// Splits at the first '?': "/a?b=1" gives "/a", and "/a" stays "/a".
QByteArray QuorixFakeService::Request::path() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

// "/a?b=1" gives "b=1"; a target without '?' gives an empty array.
QByteArray QuorixFakeService::Request::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// Scans the fields in the order sent and returns the first case-insensitive match.
std::optional<QByteArray> QuorixFakeService::Request::header(const QByteArray &name) const
{
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

int QuorixFakeService::Request::count(const QByteArray &name) const
{
    int n = 0;
    for (const auto &field : headers)
        n += field.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

QuorixFakeService::QuorixFakeService(QObject *parent) : QObject(parent) {}

QuorixFakeService::~QuorixFakeService()
{
    // Sockets are children of the server; drop the table before they go.
    open_.clear();
}

bool QuorixFakeService::makeCertificates()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = dir_.path();
    QFile ext(d + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    ext.close();
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    const bool made =
        run(d, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
                curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=Quorix Test Authority"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && run(d, {QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"), curve,
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                   QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")})
        && run(d, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                   QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                   QStringLiteral("server.ext")});
    if (!made) {
        error_ = QStringLiteral("openssl could not make the test certificates");
        return false;
    }
    // An empty list here counts as failure.
    ca_ = QSslCertificate::fromPath(d + QStringLiteral("/ca.pem"));
    return !ca_.isEmpty();
}

bool QuorixFakeService::start()
{
    if (!makeCertificates())
        return false;
    const QString d = dir_.path();
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(d + QStringLiteral("/server.pem"));
    QFile keyFile(d + QStringLiteral("/server.key"));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read the server certificate");
        return false;
    }
    // Read as an EC key because makeCertificates() generated EC keys.
    const QSslKey key(&keyFile, QSsl::Ec);
    if (key.isNull()) {
        error_ = QStringLiteral("cannot read the server key");
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate

    server_ = new QSslServer(this);
    server_->setSslConfiguration(tls);
    connect(server_, &QSslServer::pendingConnectionAvailable, this, &QuorixFakeService::accept);
    // Port 0 lets the system choose a free port; serverPort() reports it afterwards.
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        error_ = server_->errorString();
        return false;
    }
    return true;
}

QUrl QuorixFakeService::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    // Before a successful start() there is no server, so the URL carries port 0.
    url.setPort(server_ ? server_->serverPort() : 0);
    return url;
}

QList<QSslCertificate> QuorixFakeService::caCertificates() const
{
    return ca_;
}

QString QuorixFakeService::caCertificatePath() const
{
    return dir_.path() + QStringLiteral("/ca.pem");
}

void QuorixFakeService::answer(const QByteArray &method, const QByteArray &path, Answer answer)
{
    // The queue key is method, a space, then path, for example "POST /pexora/v1/devices/check-in".
    script_[method + ' ' + path].append(std::move(answer));
}

QuorixFakeService::Answer QuorixFakeService::json(int status, const QByteArray &body,
                                                  std::vector<std::pair<QByteArray, QByteArray>> headers)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.headers = std::move(headers);
    // Content-Type is added only when there is a body, so json(204, "") sends none.
    if (!body.isEmpty())
        a.headers.emplace_back("Content-Type", "application/json");
    return a;
}

void QuorixFakeService::accept()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->number = ++connections_;
        open_.insert(socket, connection);
        // Pacing needs both values above zero and is fixed at acceptance, so a later readSlowly()
        // call leaves open connections as they are.
        if (slowRate_ > 0 && slowBytes_ > 0) {
            connection->slowLeft = slowBytes_;
            connection->slowRate = slowRate_;
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kPacedBuffer);
            socket->setReadBufferSize(kPacedBuffer);
            // Data already in Qt's buffer raises no further readyRead: the pace reads it.
            auto *pace = new QTimer(socket);
            connect(pace, &QTimer::timeout, this, [this, socket] { readFrom(socket); });
            pace->start(kPaceMs);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            open_.remove(socket);
            socket->deleteLater();
        });
        // Reads at once in case bytes arrived before the readyRead connection existed.
        readFrom(socket);
    }
}

void QuorixFakeService::readFrom(QTcpSocket *socket)
{
    const auto found = open_.constFind(socket);
    if (found == open_.constEnd())
        return;
    const std::shared_ptr<Connection> connection = *found;
    if (connection->slowLeft > 0) {
        if (!connection->paced.isValid())
            connection->paced.start();
        // The allowance is the total due by now minus what was already read. At 1000 bytes per
        // second, 2500 ms elapsed and 1800 bytes read, it is 700, then clamped between 0 and the
        // slow bytes left.
        const qint64 due = connection->slowRate * connection->paced.elapsed() / 1000 - connection->slowRead;
        const QByteArray got = socket->read(std::clamp<qint64>(due, 0, connection->slowLeft));
        connection->slowRead += got.size();
        connection->slowLeft -= got.size();
        connection->buffer.append(got);
        // With the slow budget spent, the read buffer is made unlimited and whatever is waiting is
        // taken in full.
        if (connection->slowLeft == 0) {
            socket->setReadBufferSize(0);
            connection->buffer.append(socket->readAll());
        }
    } else {
        connection->buffer.append(socket->readAll());
    }
    // Loops so that several requests sent back to back in one buffer are each answered.
    while (!connection->stalled) {
        const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (connection->buffer.size() > kMaxHead)
                socket->abort();
            return;
        }
        const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
        // The request line is split on spaces; a missing method or target becomes empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.connection = connection->number;
        request.method = first.value(0);
        request.target = first.value(1);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Skips lines with no colon or with the colon first, which have no field name.
            if (colon <= 0)
                continue;
            request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        if (const auto declared = request.header("content-length"))
            length = declared->toLongLong();
        // Chunked bodies are not parsed, so any Transfer-Encoding aborts the connection. A
        // Content-Length that is not a number reads as 0.
        if (length < 0 || length > kMaxBody || request.header("transfer-encoding")) {
            socket->abort();
            return;
        }
        // The body is incomplete: keep the bytes and wait for the next read.
        if (connection->buffer.size() < headEnd + 4 + length)
            return;
        request.body = connection->buffer.mid(headEnd + 4, length);
        connection->buffer.remove(0, headEnd + 4 + length);
        requests_.append(request);
        Q_EMIT requestReceived();
        respond(socket, request);
        // send() may close the socket, and the disconnected handler then drops it from open_, so
        // parsing stops here.
        if (!open_.contains(socket))
            return;
    }
}

void QuorixFakeService::respond(QTcpSocket *socket, const Request &request)
{
    Answer answer;
    auto it = script_.find(request.method + ' ' + request.path());
    // A missing script, or one emptied by reset(), answers 404 with "{}".
    if (it == script_.end() || it->isEmpty()) {
        answer = json(404, "{}");
    } else {
        // Takes queued answers in order but leaves the last in place, so it answers every later
        // request.
        answer = it->size() > 1 ? it->takeFirst() : it->first();
    }
    if (answer.stall) {
        // Nothing is sent, and stalled keeps any later requests on this connection unanswered.
        open_.value(socket)->stalled = true;
        return;
    }
    if (answer.hold) {
        open_.value(socket)->stalled = true;
        // The QPointer lets releaseHeld() notice a socket that was deleted in the meantime.
        held_.append({socket, answer});
        return;
    }
    send(socket, answer);
}

int QuorixFakeService::releaseHeld()
{
    int sent = 0;
    // Empties held_ before sending, so each held answer is sent at most once. The connection stays
    // stalled afterwards.
    const auto held = std::exchange(held_, {});
    for (const auto &[socket, answer] : held) {
        // Skips sockets that were deleted, dropped from open_, or are no longer connected.
        if (!socket || !open_.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        send(socket, answer);
        ++sent;
    }
    return sent;
}

void QuorixFakeService::send(QTcpSocket *socket, const Answer &answer)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    // breakOff declares twice the body plus two bytes, so a 10-byte body claims 22 and the
    // connection closes after 10. withoutLength sends no length and closes instead. 204 and 304
    // carry neither a length nor a body.
    if (answer.withoutLength)
        out += "Connection: close\r\n";
    else if (answer.breakOff)
        out += "Content-Length: " + QByteArray::number(answer.body.size() * 2 + 2) + "\r\n";
    else if (answer.status != 204 && answer.status != 304)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += "\r\n";
    // In drip mode the head goes out at once and the body follows one byte per tick. The timer is
    // a child of the socket, so it ends with it. This path returns before the closing that
    // breakOff and withoutLength would cause.
    if (answer.dripMs > 0) {
        socket->write(out);
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket, drip, body = answer.body, sent = qsizetype(0)]() mutable {
            if (sent >= body.size()) {
                drip->stop();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        drip->start(answer.dripMs);
        return;
    }
    if (answer.status != 204 && answer.status != 304)
        out += answer.body;
    socket->write(out);
    if (answer.withoutLength || answer.breakOff) {
        // Marks the connection stalled so bytes still buffered are not parsed while it closes.
        open_.value(socket)->stalled = true;
        socket->disconnectFromHost();
    }
}
