/*
 * Sends each request to the service over HTTPS with Qt's network stack, one NetworkExchange per
 * call with its own access manager, so no cookies, cache, redirects or TLS sessions carry from one
 * exchange to the next. The constructor refuses a request that is not HTTPS or whose method or
 * header fields could not travel as header text, and starts nothing in that case. Two single-shot
 * timers guard the exchange: idle_ restarts on every upload or download progress, while whole_
 * bounds the entire exchange. The answer body is capped at maxAnswerBytes while it arrives, and
 * the end becomes either a TransportError kind or a TransportResponse with lower-cased header
 * names. An upload body is streamed from the shared UploadFile through FileSlice.
 */
#include "NetworkTransport.h"

#include "QuorixTransport/UploadFile.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The slowest upload rate the whole-exchange limit allows for; for example, 3 MiB is 3145728 /
// 32768 = 96 seconds.
constexpr double kUploadBytesPerSecond = 32768.0;
// A floor for small uploads: 1 MiB gives 32 seconds, so it gets 60.
constexpr double kMinimumUploadSeconds = 60.0;
constexpr qint64 kReadChunk = 64 * 1024;

// A jar that keeps nothing and offers nothing: no cookie ever goes back to the service.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// A read-only view of the first `size` bytes of an opened upload file, always from its start.
// The network layer may reset it to resend; every reset starts again at byte 0 of the same handle.
class FileSlice : public QIODevice
{
public:
    FileSlice(std::shared_ptr<UploadFile> upload, QObject *parent)
        : QIODevice(parent), upload_(std::move(upload))
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return upload_->size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The slice ends at the size measured by UploadFile, not at the file's end, so the body
        // never exceeds what was declared; at that end -1 reports no more data.
        const qint64 left = upload_->size() - pos();
        if (left <= 0)
            return -1;
        QFile &file = upload_->file();
        // The read position is the slice's own pos(), not the file's, so each read seeks first; a
        // reset back to 0 then rereads from the start.
        if (!file.seek(pos()))
            return -1;
        // Clamped to what is left, so a file that grew since it was measured still sends only the
        // declared bytes.
        const qint64 got = file.read(data, std::min(maxSize, left));
        // A file that shrank since it was measured cannot deliver what was declared.
        if (got <= 0)
            return -1;
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<UploadFile> upload_;
};

// A carriage return, line feed or NUL would split or end a header field.
bool isFieldText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Qt turns some HTTP statuses into error codes of its own; those still carry a whole answer.
// A 407 comes back as a proxy error although no proxy is used: with a status it is the
// service's answer too.
bool isHttpStatusError(QNetworkReply::NetworkError error, const QVariant &status)
{
    // The comparison relies on Qt's numbering: 201–299 are its content errors (HTTP 4xx), 401–499
    // its server errors (HTTP 5xx), and ProtocolInvalidOperationError is what a 400 becomes.
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299)
        || error == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499)
        || (error == QNetworkReply::ProxyAuthenticationRequiredError && status.isValid());
}

class NetworkExchange : public TransportExchange
{
public:
    NetworkExchange(const NetworkTransport::Settings &settings, const QList<QSslCertificate> &trusted,
                    const TransportRequest &request, std::shared_ptr<UploadFile> upload)
        : maxAnswerBytes_(settings.maxAnswerBytes), uploadTimeLimitSeconds_(settings.uploadTimeLimitSeconds)
    {
        // Precise: a coarse timer may fire up to 5 % early, and the limits are promises.
        idle_.setTimerType(Qt::PreciseTimer);
        whole_.setTimerType(Qt::PreciseTimer);
        idle_.setSingleShot(true);
        whole_.setSingleShot(true);
        // Either timer ends the exchange as timedOut; abortFor ignores the second.
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { abortFor(TransportError::Kind::timedOut); });
        QObject::connect(&whole_, &QTimer::timeout, this, [this] { abortFor(TransportError::Kind::timedOut); });

        if (!request.url.isValid() || request.url.scheme() != QLatin1String("https")
            || request.url.host().isEmpty() || !isFieldText(request.method)) {
            finishWith(TransportError{TransportError::Kind::refusedRequest});
            return;
        }
        for (const auto &[name, value] : request.headers) {
            if (name.isEmpty() || !isFieldText(name) || !isFieldText(value)) {
                finishWith(TransportError{TransportError::Kind::refusedRequest});
                return;
            }
        }
        // Reached only when every check passed; a refused request never creates a manager or
        // reply.
        start(trusted, request, std::move(upload));
    }

    void cancel() override { abortFor(TransportError::Kind::cancelled); }

private:
    void start(const QList<QSslCertificate> &trusted, const TransportRequest &request,
               std::shared_ptr<UploadFile> upload)
    {
        manager_ = new QNetworkAccessManager(this);
        manager_->setCookieJar(new NoCookieJar(manager_));
        manager_->setCache(nullptr);
        // Redirects are not followed: a 3xx status comes back to the caller as the answer.
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

        QNetworkRequest out(request.url);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        out.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        // A zero expiry keeps no connection open after this exchange.
        out.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        for (const auto &[name, value] : request.headers)
            out.setRawHeader(name, value);

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setSslOption(QSsl::SslOptionDisableSessionSharing, true);
        tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
        // trusted_ is empty unless extra authorities were configured, and then the default
        // configuration's authorities stay in force.
        if (!trusted.isEmpty())
            tls.setCaCertificates(trusted);
        out.setSslConfiguration(tls);

        // Rounds up to whole milliseconds and treats a negative limit as zero: 0.0004 seconds
        // becomes 1 ms.
        const auto limitMs = [](double seconds) {
            return std::chrono::milliseconds(qint64(std::ceil(std::max(0.0, seconds) * 1000.0)));
        };
        const double idleSeconds = request.timeoutSeconds;
        // Without an upload the whole exchange gets the same limit as idleness; with one, the
        // configured upload limit wins, else the size-based limit, e.g. 10 MiB gives 320 seconds.
        const double wholeSeconds = !upload ? request.timeoutSeconds
                                    : uploadTimeLimitSeconds_ ? *uploadTimeLimitSeconds_
                                                              : NetworkTransport::resourceTimeout(upload->size());

        if (upload) {
            auto *body = new FileSlice(upload, this);
            // Unbuffered, so every read goes straight to readData; a slice that does not open
            // refuses the request before anything is sent.
            if (!body->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                finishWith(TransportError{TransportError::Kind::refusedRequest});
                return;
            }
            reply_ = manager_->sendCustomRequest(out, request.method, body);
        } else if (request.body.isEmpty()) {
            reply_ = manager_->sendCustomRequest(out, request.method);
        } else {
            reply_ = manager_->sendCustomRequest(out, request.method, request.body);
        }
        // Keeps the reply's buffer at one chunk, so the size limit in readAvailable is enforced as
        // data arrives rather than after a large buffer fills.
        reply_->setReadBufferSize(kReadChunk);

        QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { checkDeclaredLength(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, this, [this] { progressed(); });
        QObject::connect(reply_, &QNetworkReply::downloadProgress, this, [this] { progressed(); });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
        // Never ignored: an unverified peer ends the exchange as a failure.
        QObject::connect(reply_, &QNetworkReply::sslErrors, this, [](const QList<QSslError> &) {});

        idle_.setInterval(limitMs(idleSeconds));
        whole_.setInterval(limitMs(wholeSeconds));
        idle_.start();
        whole_.start();
    }

    void progressed()
    {
        // Only a running idle timer is restarted, so progress after abortFor or replyFinished
        // stopped it cannot revive it.
        if (!aborted_ && idle_.isActive())
            idle_.start();
    }

    void checkDeclaredLength()
    {
        bool ok = false;
        // A declared length over the limit aborts before any of the body is read; a missing or
        // unparsable header leaves it to readAvailable.
        const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > maxAnswerBytes_)
            abortFor(TransportError::Kind::answerTooLarge);
    }

    void readAvailable()
    {
        if (aborted_)
            return;
        progressed();
        while (reply_->bytesAvailable() > 0) {
            // Reads at most one byte past the limit, enough to prove it was exceeded: with 10
            // bytes below the limit held and 100 available, it reads 11.
            body_.append(reply_->read(std::min(reply_->bytesAvailable(), maxAnswerBytes_ + 1 - body_.size())));
            if (body_.size() > maxAnswerBytes_) {
                abortFor(TransportError::Kind::answerTooLarge);
                return;
            }
        }
    }

    void abortFor(TransportError::Kind reason)
    {
        // Only the first reason counts; later calls, and calls after the exchange finished, do
        // nothing.
        if (aborted_ || isFinished())
            return;
        aborted_ = true;
        // Kept so replyFinished, which the abort triggers, reports this reason instead of Qt's
        // error.
        reason_ = reason;
        idle_.stop();
        whole_.stop();
        if (reply_)
            reply_->abort();
        // abort() normally finishes the reply at once; this covers a reply that had no start.
        finishWith(TransportError{reason_});
    }

    void replyFinished()
    {
        idle_.stop();
        whole_.stop();
        if (aborted_) {
            finishWith(TransportError{reason_});
            return;
        }
        // Drains bytes that arrived with the finish; this may still abort for size.
        readAvailable();
        if (aborted_)
            return;
        const QNetworkReply::NetworkError error = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!isHttpStatusError(error, status)) {
            // A connection closed after a status arrived broke off a started answer; any other
            // transport error keeps Qt's code under failed.
            const bool broken = error == QNetworkReply::RemoteHostClosedError && status.isValid();
            finishWith(TransportError{broken ? TransportError::Kind::badServerResponse : TransportError::Kind::failed,
                                      int(error)});
            return;
        }
        // Qt reported no error of its own, yet no HTTP status came with it.
        if (!status.isValid()) {
            finishWith(TransportError{TransportError::Kind::badServerResponse, int(error)});
            return;
        }
        std::vector<std::pair<QString, QString>> headers;
        for (const auto &[name, value] : reply_->rawHeaderPairs()) {
            // A later field of the same name replaces an earlier one.
            const QString key = QString::fromLatin1(name).toLower();
            std::erase_if(headers, [&](const auto &field) { return field.first == key; });
            headers.emplace_back(key, QString::fromLatin1(value));
        }
        finishWith(TransportResponse(status.toInt(), headers, body_));
    }

    qint64 maxAnswerBytes_ = 0;
    std::optional<double> uploadTimeLimitSeconds_;
    QNetworkAccessManager *manager_ = nullptr;
    QNetworkReply *reply_ = nullptr;
    QTimer idle_{this};
    QTimer whole_{this};
    QByteArray body_;
    bool aborted_ = false;
    TransportError::Kind reason_ = TransportError::Kind::failed;
};

} // namespace

NetworkTransport::NetworkTransport(Settings settings) : settings_(std::move(settings))
{
    // Setting authorities turns off the on-demand loading of the system's store, so the
    // system's authorities are listed explicitly beside the added ones.
    if (!settings_.extraCaCertificates.isEmpty())
        trusted_ = QSslConfiguration::systemCaCertificates() + settings_.extraCaCertificates;
}

TransportExchange *NetworkTransport::send(const TransportRequest &request, std::shared_ptr<UploadFile> uploadFile)
{
    return new NetworkExchange(settings_, trusted_, request, std::move(uploadFile));
}

double NetworkTransport::resourceTimeout(qint64 uploadBytes)
{
    // A negative size counts as zero, so the result is never below the 60-second floor.
    const double seconds = double(std::max<qint64>(uploadBytes, 0)) * (1.0 / kUploadBytesPerSecond);
    return std::max(seconds, kMinimumUploadSeconds);
}

double NetworkTransport::resourceTimeout(const QString &filePath)
{
    const QFileInfo info(filePath);
    // A path that is not a regular file counts as zero bytes, which gives 60 seconds.
    return resourceTimeout(info.isFile() ? info.size() : 0);
}
