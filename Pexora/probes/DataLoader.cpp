#include "Pexora/probes/DataLoader.h"

#include "Pexora/probes/PXHttpResponseParser.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXProbesLog.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 initialReserve = 65536;
constexpr qint64 readChunk = 16384;

// Resolver lookups block; they get threads of their own so that they never hold up other work.
// Deliberately never destroyed: a lookup still running at exit must not hold the process.
QThreadPool *resolverPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return pool;
}

bool isHttpScheme(const QString &scheme)
{
    const QString lower = scheme.toLower();
    return lower == QLatin1String("http") || lower == QLatin1String("https");
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QHostAddress> literalAddress(const QString &host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    return std::nullopt;
}

QString headerText(QByteArray raw)
{
    // No value longer than the limit can need more than four bytes a character; cut on a UTF-8
    // character boundary so that a long UTF-8 value still decodes as UTF-8.
    const qsizetype byteLimit = 4 * DataLoader::headerValueLimit;
    if (raw.size() > byteLimit) {
        qsizetype cut = byteLimit;
        while (cut > byteLimit - 3 && (uchar(raw.at(cut)) & 0xC0) == 0x80)
            --cut;
        raw.truncate(cut);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    if (text.size() > DataLoader::headerValueLimit) {
        int cut = DataLoader::headerValueLimit;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The Host header: the name the caller asked for (its request goes to the checked address), or
// the literal address, bracketed for IPv6 and without a zone.
QByteArray hostHeader(const QUrl &url)
{
    const QString host = url.host();
    QByteArray text;
    QHostAddress address;
    if (address.setAddress(host)) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            address.setScopeId(QString());
            text = '[' + address.toString().toLatin1() + ']';
        } else {
            text = address.toString().toLatin1();
        }
    } else {
        text = QUrl::toAce(host);
        if (text.isEmpty())
            text = host.toUtf8();
    }
    const int defaultPort = url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        text += ':' + QByteArray::number(url.port());
    return text;
}

// One load: its own sockets, resolver lookups and deadline, nothing shared with other loads.
// HTTP/1.1 is spoken here over QTcpSocket/QSslSocket rather than through QNetworkAccessManager,
// whose header reading has no limit: a device that streams an endless header section keeps its
// worker thread busy long after the load is abandoned and stalls the caller when it is torn down.
class LoadJob final : public QObject
{
public:
    LoadJob(DataLoader::Request request, qint64 maxBytes, double timeout, DataLoader::Completion completion)
        : m_request(std::move(request))
        , m_maxBytes(std::max<qint64>(0, maxBytes))
        , m_completion(std::move(completion))
        , m_deadline(new QTimer(this))
    {
        m_deadline->setSingleShot(true);
        m_deadline->setInterval(int(std::clamp(timeout, 0.0, 3600.0) * 1000.0));
        connect(m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("The request timed out.")); });
    }

    ~LoadJob() override
    {
        QMutexLocker lock(&m_lookup->mutex);
        m_lookup->job = nullptr;
    }

    void begin()
    {
        const QUrl &url = m_request.url;
        if (!url.isValid() || url.host().isEmpty() || !isHttpScheme(url.scheme())
            || !PXLocalNetwork::isLocalHost(url.host())) {
            finish(std::nullopt);
            return;
        }
        m_deadline->start();
        startHop(Hop{url, m_request.method, m_request.body});
    }

private:
    // What a resolver thread may touch: the job, for as long as it exists.
    struct Lookup {
        explicit Lookup(LoadJob *owner)
            : job(owner)
        {
        }
        QMutex mutex;
        LoadJob *job;
    };

    struct Hop {
        QUrl url;
        QByteArray method;
        QByteArray body;
    };

    // A hop to a name goes to a resolved address that passes the locality test, never to the name
    // itself: the system's resolver might answer with any address, this computer's own included.
    void startHop(Hop hop)
    {
        m_hop = std::move(hop);
        const QString host = m_hop.url.host();
        if (const std::optional<QHostAddress> literal = literalAddress(host)) {
            if (!PXLocalNetwork::isLocalAddress(*literal)) {
                refuseHop();
                return;
            }
            connectTo(*literal, false);
            return;
        }
        lookUp(host);
    }

    // Names are resolved on a pool of our own and the answer is posted back only while this job
    // exists: QHostInfo's asynchronous lookup leaves its result object behind when the receiver's
    // thread ends before the answer arrives.
    void lookUp(const QString &host)
    {
        const quint64 serial = ++m_lookupSerial;
        std::shared_ptr<Lookup> lookup = m_lookup;
        resolverPool()->start([lookup, host, serial] {
            const QHostInfo info = QHostInfo::fromName(host);
            QMutexLocker lock(&lookup->mutex);
            if (LoadJob *job = lookup->job) {
                QMetaObject::invokeMethod(
                    job, [job, info, serial] { job->resolved(info, serial); }, Qt::QueuedConnection);
            }
        });
    }

    void resolved(const QHostInfo &info, quint64 serial)
    {
        if (m_done || serial != m_lookupSerial)
            return;
        const QList<QHostAddress> addresses = info.addresses();
        const auto local = std::find_if(addresses.begin(), addresses.end(),
                                        [](const QHostAddress &a) { return PXLocalNetwork::isLocalAddress(a); });
        if (local != addresses.end()) {
            connectTo(*local, true);
            return;
        }
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
            fail(info.errorString());
            return;
        }
        qCDebug(lcProbes) << "DataLoader: refusing" << m_hop.url.host() << "which resolves to" << addresses;
        refuseHop();
    }

    // The first request is refused outright; a redirect that turns out not to be local leaves its
    // 3xx response as the final one.
    void refuseHop()
    {
        finish(m_redirectFallback);
    }

    void connectTo(const QHostAddress &address, bool byName)
    {
        m_connected = address;
        const bool tls = m_hop.url.scheme().toLower() == QLatin1String("https");
        const quint16 port = quint16(m_hop.url.port(tls ? 443 : 80));

        m_parser = PXHttpResponseParser(m_hop.method == "HEAD");
        m_data.clear();
        m_data.reserve(std::min(m_maxBytes, initialReserve));
        m_truncated = false;
        m_hopSslErrors = false;

        QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket = socket;
        // A proxy would carry the request off the local network.
        socket->setProxy(QNetworkProxy::NoProxy);
        // Back-pressure: the socket holds at most one chunk that has not been read.
        socket->setReadBufferSize(readChunk);
        connect(socket, &QAbstractSocket::errorOccurred, this, &LoadJob::socketError);
        connect(socket, &QAbstractSocket::disconnected, this, &LoadJob::socketClosed);
        connect(socket, &QIODevice::readyRead, this, &LoadJob::readSocket);
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(socket);
            ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
            connect(ssl, &QSslSocket::sslErrors, this, &LoadJob::sslErrors);
            connect(ssl, &QSslSocket::encrypted, this, &LoadJob::encrypted);
            // Connect to the checked address; certificate names are checked against the name the
            // caller asked for, which also goes out as the server name.
            ssl->connectToHostEncrypted(address.toString(), port, byName ? m_hop.url.host() : QString());
        } else {
            connect(socket, &QAbstractSocket::connected, this, &LoadJob::sendRequest);
            socket->connectToHost(address, port);
        }
    }

    QByteArray requestBytes() const
    {
        QByteArray target = m_hop.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        QByteArray text = m_hop.method + ' ' + target + " HTTP/1.1\r\n";
        text += "Host: " + hostHeader(m_hop.url) + "\r\n";
        text += QByteArray("User-Agent: ") + DataLoader::userAgent + "\r\n";
        text += "Accept: */*\r\nConnection: close\r\n";
        for (const auto &[name, value] : m_request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "user-agent" || lower == "host" || lower == "connection" || lower == "content-length"
                || lower == "transfer-encoding" || name.isEmpty() || name.contains('\r') || name.contains('\n')
                || name.contains(':') || value.contains('\r') || value.contains('\n'))
                continue;
            text += name + ": " + value + "\r\n";
        }
        if (!m_hop.body.isEmpty() || (m_hop.method != "GET" && m_hop.method != "HEAD"))
            text += "Content-Length: " + QByteArray::number(m_hop.body.size()) + "\r\n";
        text += "\r\n";
        text += m_hop.body;
        return text;
    }

    void sendRequest()
    {
        if (m_socket)
            m_socket->write(requestBytes());
    }

    void sslErrors(const QList<QSslError> &errors)
    {
        auto *ssl = qobject_cast<QSslSocket *>(m_socket);
        if (!ssl)
            return;
        m_hopSslErrors = true;
        m_trusted = false;
        QSslCertificate leaf = ssl->peerCertificate();
        for (const QSslError &error : errors) {
            if (!leaf.isNull())
                break;
            leaf = error.certificate();
        }
        recordCertificate(leaf);
        // Any certificate of a local device is accepted (they are self-signed as a rule); the
        // address was checked before connecting, and is checked again before trusting blindly.
        if (PXLocalNetwork::isLocalAddress(m_connected))
            ssl->ignoreSslErrors();
    }

    void encrypted()
    {
        auto *ssl = qobject_cast<QSslSocket *>(m_socket);
        if (!ssl)
            return;
        recordCertificate(ssl->peerCertificate());
        if (!m_hopSslErrors)
            m_trusted = true;
        sendRequest();
    }

    void recordCertificate(const QSslCertificate &leaf)
    {
        if (leaf.isNull()) {
            m_commonName.reset();
            m_subject.reset();
            return;
        }
        m_commonName = nonEmpty(leaf.subjectInfo(QSslCertificate::CommonName).value(0));
        m_subject = nonEmpty(leaf.subjectDisplayName());
    }

    void readSocket()
    {
        while (m_socket && m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(readChunk);
            if (chunk.isEmpty())
                break;
            if (!m_parser.feed(chunk, &m_data)) {
                fail(m_parser.errorString());
                return;
            }
            if (m_data.size() > m_maxBytes) {
                // More bytes than the cap exist: keep the cap's worth and stop reading.
                m_data.truncate(m_maxBytes);
                m_truncated = true;
                endHop();
                return;
            }
            if (m_parser.isComplete()) {
                endHop();
                return;
            }
        }
    }

    void socketClosed()
    {
        if (!m_socket)
            return;
        readSocket();
        if (!m_socket)
            return;
        if (!m_parser.finishAtClose()) {
            fail(m_parser.errorString());
            return;
        }
        endHop();
    }

    void socketError(QAbstractSocket::SocketError error)
    {
        if (!m_socket)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            socketClosed();
            return;
        }
        fail(m_socket->errorString());
    }

    // The hop's response is complete (or cut at the cap): follow it when it is a redirect that
    // may be followed, else it is the final response.
    void endHop()
    {
        DataLoaderResult result;
        result.url = m_hop.url;
        result.statusCode = m_parser.statusCode();
        result.headers = DataLoader::keptHeaders(m_parser.headers());
        result.data = m_data;
        result.wasTruncated = m_truncated;
        result.tlsCommonName = m_commonName;
        result.tlsSubject = m_subject;
        result.certificateTrusted = m_trusted;
        QByteArray location;
        for (const auto &[name, value] : m_parser.headers())
            if (name.toLower() == "location")
                location = value;
        closeSocket();

        const int code = *result.statusCode;
        if (isRedirectStatus(code) && m_redirectCount < DataLoader::maxRedirects) {
            if (const std::optional<QUrl> target = DataLoader::redirectTarget(m_hop.url, location)) {
                ++m_redirectCount;
                Hop next{*target, m_hop.method, m_hop.body};
                if (code == 303 || ((code == 301 || code == 302) && m_hop.method == "POST")) {
                    if (m_hop.method != "HEAD")
                        next.method = QByteArrayLiteral("GET");
                    next.body.clear();
                }
                m_redirectFallback = std::move(result);
                startHop(std::move(next));
                return;
            }
        }
        finish(std::move(result));
    }

    void fail(const QString &description)
    {
        if (m_done)
            return;
        DataLoaderResult result;
        result.url = m_request.url;
        result.tlsCommonName = m_commonName;
        result.tlsSubject = m_subject;
        result.certificateTrusted = m_trusted;
        result.errorDescription = description.isEmpty() ? QStringLiteral("The request failed.") : description;
        finish(std::move(result));
    }

    void closeSocket()
    {
        if (!m_socket)
            return;
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    // The completion runs from the event loop, never inside a socket's signal, so that it may
    // delete the context (and with it this job) freely.
    void finish(std::optional<DataLoaderResult> result)
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline->stop();
        ++m_lookupSerial; // an answer still on its way is not wanted any more
        closeSocket();
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)] {
                DataLoader::Completion completion = std::move(m_completion);
                QPointer<LoadJob> self(this);
                if (completion)
                    completion(result);
                if (self)
                    self->deleteLater();
            },
            Qt::QueuedConnection);
    }

    const DataLoader::Request m_request;
    const qint64 m_maxBytes;
    DataLoader::Completion m_completion;
    QTimer *m_deadline;
    QPointer<QTcpSocket> m_socket;
    PXHttpResponseParser m_parser;
    Hop m_hop;
    QHostAddress m_connected;
    int m_redirectCount = 0;
    quint64 m_lookupSerial = 0;
    std::shared_ptr<Lookup> m_lookup = std::make_shared<Lookup>(this);
    std::optional<DataLoaderResult> m_redirectFallback;
    QByteArray m_data;
    bool m_truncated = false;
    bool m_hopSslErrors = false;
    std::optional<QString> m_commonName;
    std::optional<QString> m_subject;
    std::optional<bool> m_trusted;
    bool m_done = false;
};

} // namespace

void DataLoader::load(const Request &request, qint64 maxBytes, double timeout, QObject *context, Completion completion)
{
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    auto *job = new LoadJob(request, maxBytes, timeout, std::move(completion));
    if (context)
        job->setParent(context);
    job->begin();
}

QMap<QString, QString> DataLoader::keptHeaders(const QList<std::pair<QByteArray, QByteArray>> &raw)
{
    // Repeated fields are joined with ", " as HTTP allows, before the value is cut.
    QMap<QByteArray, QByteArray> joined;
    for (const auto &[name, value] : raw) {
        const QByteArray key = name.trimmed().toLower();
        if (key != "content-type" && key != "location" && key != "server")
            continue;
        QByteArray &slot = joined[key];
        if (!slot.isEmpty())
            slot += ", ";
        slot += value;
    }
    QMap<QString, QString> kept;
    for (auto it = joined.cbegin(); it != joined.cend(); ++it)
        kept.insert(QString::fromLatin1(it.key()), headerText(it.value()));
    return kept;
}

std::optional<QUrl> DataLoader::redirectTarget(const QUrl &current, const QByteArray &location)
{
    if (location.isEmpty())
        return std::nullopt;
    const QUrl relative = QUrl::fromEncoded(location.trimmed(), QUrl::TolerantMode);
    if (!relative.isValid())
        return std::nullopt;
    const QUrl target = current.resolved(relative);
    if (!target.isValid() || target.host().isEmpty() || !isHttpScheme(target.scheme())
        || !PXLocalNetwork::isLocalHost(target.host()))
        return std::nullopt;
    return target;
}
