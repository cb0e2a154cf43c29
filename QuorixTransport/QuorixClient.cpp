/*
 * Builds the service's requests and runs each one as a QuorixCall. An endpoint prepares an
 * Exchange (the request, a path for the log and an optional upload file), and start posts the work
 * to the event loop. performStep checks cancellation, configuration and connectivity, sends
 * through the transport, then logs and maps transport errors. sendCheckedStep adds the 2xx check
 * and decodes with T::decode, and finish turns the Result into the call's outcome. The diagnostics
 * upload chains two exchanges, a JSON report that returns a ticket and a PUT of the archive
 * retried once, and each lambda keeps its own copy of the client.
 */
#include "QuorixClient.h"

#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/AppleWebSignIn.h"
#include "QuorixCore/AppleWebSignInResult.h"
#include "QuorixCore/CheckInResponse.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixCore/QuorixDuration.h"
#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/ServiceStatus.h"
#include "QuorixTransport/QuorixTransport.h"
#include "QuorixTransport/ServiceRecords.h"
#include "QuorixTransport/UploadFile.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QRegularExpression>

#include <chrono>

namespace {

// makeRequest compares the joined path against this to pick checkInTimeoutSeconds, and checkIn
// splits it into segments, so both must stay the same text.
const QString kCheckInPath = QStringLiteral("devices/check-in");

QString number(qint64 value)
{
    return QString::number(value);
}

// An identifier of the service that becomes one path segment. The dot segments would move the
// request elsewhere once the path is resolved, and an empty one would merge two segments.
bool isPathSegment(const QString &identifier)
{
    // "a/b" passes, because endpointURL percent-encodes it into the single segment "a%2Fb"; only
    // the dot and empty forms change where a path leads.
    return !identifier.isEmpty() && identifier != QLatin1String(".") && identifier != QLatin1String("..");
}

// The support reference as a log line may carry it: the service's text only when it is a plain
// short word, so that no answer can write arbitrary text into the log.
QString loggableReference(const QString &reference)
{
    // Built once and anchored at both ends, so the whole text must match: "ABC-123" is logged as
    // is, while a reference with a blank or 65 characters becomes the placeholder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return plain.match(reference).hasMatch() ? reference : QStringLiteral("(unreadable reference)");
}

} // namespace

std::optional<QuorixClient::Empty> QuorixClient::Empty::decode(const QByteArray &json)
{
    // A 2xx answer with no body at all has succeeded (a deletion answered 204).
    if (json.trimmed().isEmpty())
        return Empty{};
    // Any JSON text counts, a bare scalar included, so wrap it in an array to parse it.
    QJsonParseError error;
    // The body "true" becomes "[true]", an array of one, and succeeds; the body "1,2" becomes
    // "[1,2]", an array of two, and fails, as does any text that does not parse.
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return Empty{};
}

// An empty isOnline function makes performStep treat the device as offline, and a null transport
// makes every exchange fail as unavailable.
QuorixClient::QuorixClient(QuorixConfiguration configuration, ClientIdentity identity,
                           std::shared_ptr<QuorixTransport> transport, std::function<bool()> isOnline)
    : configuration_(std::move(configuration)),
      identity_(std::move(identity)),
      transport_(std::move(transport)),
      isOnline_(std::move(isOnline))
{
}

// Lower-case names that the caller's extra headers in makeRequest may not set; the caller's name
// is lower-cased before the lookup, so "AUTHORIZATION" is skipped too.
const QSet<QString> &QuorixClient::reservedHeaderNames()
{
    static const QSet<QString> names{QStringLiteral("accept"),          QStringLiteral("authorization"),
                                     QStringLiteral("x-quorix-bundle-id"), QStringLiteral("x-quorix-app-version"),
                                     QStringLiteral("x-quorix-build"),    QStringLiteral("x-quorix-channel"),
                                     QStringLiteral("x-quorix-platform")};
    return names;
}

const QuorixLogger &QuorixClient::logger()
{
    // One logger built on first use and shared by every client.
    static const QuorixLogger transportLogger(QStringLiteral("transport"));
    return transportLogger;
}

// ---- URL and request ----------------------------------------------------------------------

QUrl QuorixClient::endpointURL(const QString &path, const std::vector<QueryItem> &query) const
{
    // Splits on "/", so "devices/check-in" becomes two segments; a "/" inside an identifier would
    // be read as a separator here, which is why prepare rebuilds the URL from segments.
    return endpointURL(path.split(QLatin1Char('/')), query);
}

QUrl QuorixClient::endpointURL(const QStringList &segments, const std::vector<QueryItem> &query) const
{
    QUrl url = configuration_.apiRoot();
    QString path = url.path(QUrl::FullyEncoded);
    for (const QString &segment : segments) {
        // Adds a separator only when the path lacks one. Root "/v1" with {"apps", "", "clicks"}
        // gives "/v1/apps/" after the empty segment and then "/v1/apps/clicks", which is the merge
        // that isPathSegment refuses.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        // Each segment is percent-encoded on its own: "x y" becomes "x%20y" and "/" becomes "%2F".
        path += QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    // The path text is already percent-encoded, so it is set in strict mode.
    url.setPath(path, QUrl::StrictMode);
    if (query.empty())
        return url;
    // Every reserved character of a name or value is encoded, "+" included (as "%2B"), so the
    // service never reads a "+" as a blank.
    QStringList items;
    for (const auto &[name, value] : query) {
        QString item = QString::fromLatin1(QUrl::toPercentEncoding(name));
        // A name with no value is written bare, with no "=".
        if (value)
            item += QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*value));
        items.append(item);
    }
    QUrl withQuery = url;
    withQuery.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    // If the encoded query leaves the URL invalid, the query is dropped and the URL without it is
    // returned.
    return withQuery.isValid() ? withQuery : url;
}

TransportRequest QuorixClient::makeRequest(const QString &path, const std::vector<QueryItem> &query,
                                           const QByteArray &method, const std::optional<QString> &token,
                                           const HeaderList &headers, std::optional<double> timeoutSeconds) const
{
    TransportRequest request;
    request.url = endpointURL(path, query);
    request.method = method;
    // Check-in gets its own default; an explicit timeoutSeconds replaces either default below.
    request.timeoutSeconds = path == kCheckInPath ? checkInTimeoutSeconds : defaultTimeoutSeconds;
    request.setHeader("Accept", "application/json");
    request.setHeader("X-Quorix-Bundle-ID", identity_.bundleID.toUtf8());
    request.setHeader("X-Quorix-App-Version", identity_.version.toUtf8());
    request.setHeader("X-Quorix-Build", identity_.build.toUtf8());
    // An empty channel sends no channel header at all.
    if (!identity_.channel.rawValue().isEmpty())
        request.setHeader("X-Quorix-Channel", identity_.channel.rawValue().toUtf8());
    request.setHeader("X-Quorix-Platform", rawValue(identity_.platform).toUtf8());
    if (token)
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
    if (timeoutSeconds)
        request.timeoutSeconds = *timeoutSeconds;
    for (const auto &[name, value] : headers) {
        const QByteArray field = name.toUtf8();
        // A caller's header never replaces one already set, including an earlier entry of the same
        // list, and never sets a reserved name, whatever its case.
        if (request.hasHeader(field) || reservedHeaderNames().contains(name.toLower()))
            continue;
        request.setHeader(field, value.toUtf8());
    }
    return request;
}

void QuorixClient::attachJSONBody(TransportRequest &request, const QJsonObject &body)
{
    request.body = QuorixJson::encode(body);
    request.setHeader("Content-Type", "application/json");
}

QuorixClient::Exchange QuorixClient::prepare(const QStringList &segments, const QByteArray &method,
                                             const std::optional<QString> &token,
                                             std::optional<double> timeoutSeconds) const
{
    Exchange exchange;
    // makeRequest takes the joined text so that the check-in timeout test and the identity headers
    // apply; the URL it builds from that text is replaced on the next line.
    exchange.request = makeRequest(segments.join(QLatin1Char('/')), {}, method, token, {}, timeoutSeconds);
    // The segments are encoded one by one, so an identifier holding "/" stays one segment.
    exchange.request.url = endpointURL(segments, {});
    // Taken from the encoded URL; a caller may overwrite it, as the archive upload does to keep
    // its identifier out of the log.
    exchange.logPath = pathOf(exchange.request);
    return exchange;
}

QString QuorixClient::methodOf(const TransportRequest &request)
{
    // A request with no method is logged as GET.
    return request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
}

QString QuorixClient::pathOf(const TransportRequest &request)
{
    // An empty URL is logged as "?".
    return request.url.isEmpty() ? QStringLiteral("?") : request.url.path(QUrl::FullyEncoded);
}

// ---- The pipeline ------------------------------------------------------------------------

QuorixCall *QuorixClient::start(std::function<void(QuorixCall *)> body)
{
    // The call exists now, but its body runs only on a later turn of the event loop, so the caller
    // can connect to finished first. If the caller deletes the call before then, Qt drops the
    // queued body because the call is its context.
    auto *call = new QuorixCall;
    QMetaObject::invokeMethod(call, [call, body = std::move(body)] { body(call); }, Qt::QueuedConnection);
    return call;
}

template <typename T>
void QuorixClient::finish(QuorixCall *call, Result<T> result)
{
    // A Failure without an error is how a cancellation travels, so it finishes as cancelled rather
    // than failed.
    if (T *value = std::get_if<T>(&result)) {
        call->succeed(std::move(*value));
        return;
    }
    const Failure &failure = std::get<Failure>(result);
    if (failure.error)
        call->fail(*failure.error);
    else
        call->finishCancelled();
}

void QuorixClient::performStep(QuorixCall *call, Exchange exchange, Continuation<TransportResponse> done) const
{
    // A cancel that comes before sending means nothing is sent.
    if (call->isCancelRequested()) {
        done(Failure{});
        return;
    }
    // A build without a service sends nothing and says nothing.
    if (!configuration_.isServiceConfigured() || !transport_) {
        done(Failure{QuorixError::transport(QString::fromLatin1(QuorixError::unavailableReason))});
        return;
    }
    // Checked on every step, so each retry is checked again.
    if (!isOnline_ || !isOnline_()) {
        done(Failure{QuorixError::transport(QString::fromLatin1(QuorixError::offlineReason))});
        return;
    }
    const QString line = methodOf(exchange.request) + QLatin1Char(' ') + exchange.logPath;
    // The timer is copied into the lambda with its start time, so the elapsed time covers the
    // whole exchange up to its finish.
    QElapsedTimer clock;
    clock.start();
    logger().debug(line + QStringLiteral(" started"));

    TransportExchange *sent = transport_->send(exchange.request, exchange.upload);
    // Making the exchange the call's child means deleting the call aborts the exchange, and
    // call->cancel can reach it while it is in flight.
    call->setExchange(sent);
    const bool isUpload = exchange.upload != nullptr;
    // The call is the connection's context, so nothing runs here if the call is deleted first.
    QObject::connect(sent, &TransportExchange::finished, call, [call, sent, line, clock, isUpload, done] {
        const QString elapsed = QuorixDuration::logDescription(std::chrono::nanoseconds(clock.nsecsElapsed()));
        // Any HTTP status counts as an answer here; judging the status is left to the
        // continuation.
        if (const std::optional<TransportResponse> &response = sent->response()) {
            logger().info(line + QStringLiteral(" answered: HTTP ") + number(response->status) + QStringLiteral(", ")
                          + number(response->body.size()) + QStringLiteral(" bytes, ") + elapsed);
            done(*response);
            return;
        }
        const TransportError error = sent->error().value_or(TransportError{});
        logger().warning(line + QStringLiteral(" got no answer after ") + elapsed + QStringLiteral("; ")
                         + safeDescription(error));
        // Cancellation is checked first, so an abort caused by cancel never reports as a failure.
        // Only an upload's timeout gets its own reason; every other transport error becomes
        // unavailable, and its details go only to the log.
        if (call->isCancelRequested() || error.kind == TransportError::Kind::cancelled)
            done(Failure{});
        else if (isUpload && error.kind == TransportError::Kind::timedOut)
            done(Failure{QuorixError::transport(QString::fromLatin1(QuorixError::uploadTimedOutReason))});
        else
            done(Failure{QuorixError::transport(QString::fromLatin1(QuorixError::unavailableReason))});
    });
}

template <typename T>
QuorixClient::Result<T> QuorixClient::decodeAnswer(const Exchange &exchange, const TransportResponse &response)
{
    // T::decode returns no value when it cannot read the body; this turns that into
    // invalidResponse and logs only the size, never the body.
    std::optional<T> value = T::decode(response.body);
    if (value)
        return std::move(*value);
    logger().error(methodOf(exchange.request) + QLatin1Char(' ') + exchange.logPath + QStringLiteral(" answered HTTP ")
                   + number(response.status) + QStringLiteral(" with ") + number(response.body.size())
                   + QStringLiteral(" bytes this version cannot read"));
    return Failure{QuorixError::invalidResponse()};
}

template <typename T>
void QuorixClient::sendCheckedStep(QuorixCall *call, Exchange exchange, Continuation<T> done) const
{
    performStep(call, exchange, [exchange, done](Result<TransportResponse> result) {
        if (Failure *failure = std::get_if<Failure>(&result)) {
            done(std::move(*failure));
            return;
        }
        const TransportResponse &response = std::get<TransportResponse>(result);
        // Any status outside 200–299, 304 included, fails with that status here, which is why
        // fetchApps handles 304 itself.
        if (response.status < 200 || response.status > 299) {
            logger().warning(methodOf(exchange.request) + QLatin1Char(' ') + exchange.logPath
                             + QStringLiteral(" refused: HTTP ") + number(response.status));
            done(Failure{QuorixError::status(response.status)});
            return;
        }
        done(decodeAnswer<T>(exchange, response));
    });
}

template <typename T>
QuorixCall *QuorixClient::sendCheckedCall(Exchange exchange) const
{
    // The client is copied into the body, so the call keeps its configuration and a share of the
    // transport.
    return start([client = *this, exchange](QuorixCall *call) {
        client.sendCheckedStep<T>(call, exchange, [call](Result<T> result) { finish(call, std::move(result)); });
    });
}

QuorixCall *QuorixClient::perform(const TransportRequest &request, std::shared_ptr<UploadFile> uploadFile) const
{
    // No status check or decoding: the call succeeds with the raw TransportResponse even for a
    // 404, and fails only when there is no answer.
    Exchange exchange{request, pathOf(request), std::move(uploadFile)};
    return start([client = *this, exchange](QuorixCall *call) {
        client.performStep(call, exchange,
                           [call](Result<TransportResponse> result) { finish(call, std::move(result)); });
    });
}

// ---- The endpoints -----------------------------------------------------------------------

QuorixCall *QuorixClient::health() const
{
    return sendCheckedCall<ServiceStatus>(prepare({QStringLiteral("health")}, "GET", std::nullopt));
}

QuorixCall *QuorixClient::checkIn(const DeviceDescription &device, const std::optional<QString> &token) const
{
    // Split from the same constant, so the joined path matches kCheckInPath and the check-in
    // timeout applies.
    Exchange exchange = prepare(kCheckInPath.split(QLatin1Char('/')), "POST", token);
    attachJSONBody(exchange.request, CheckInBody::from(device).toJson());
    return sendCheckedCall<CheckInResponse>(std::move(exchange));
}

QuorixCall *QuorixClient::signIn(const QString &identityToken, const QString &nonce, const QString &sessionToken,
                                 const QString &deviceID, const QString &name,
                                 const std::optional<QString> &authorizationCode) const
{
    Exchange exchange = prepare({QStringLiteral("account"), QStringLiteral("sign-in")}, "POST", std::nullopt);
    attachJSONBody(exchange.request,
                   SignInBody{identityToken, nonce, sessionToken, deviceID, name, authorizationCode}.toJson());
    return sendCheckedCall<AccountSummary>(std::move(exchange));
}

QuorixCall *QuorixClient::startAppleSignIn(const QString &state, const QString &nonceHash,
                                           const QString &verifierHash, const QString &deviceID) const
{
    Exchange exchange = prepare({QStringLiteral("auth"), QStringLiteral("apple"), QStringLiteral("start")}, "POST",
                                std::nullopt);
    attachJSONBody(exchange.request, AppleStartBody{state, nonceHash, verifierHash, deviceID}.toJson());
    return start([client = *this, exchange, state, nonceHash](QuorixCall *call) {
        client.sendCheckedStep<AppleStartResponse>(
            call, exchange, [call, state, nonceHash](Result<AppleStartResponse> result) {
                if (Failure *failure = std::get_if<Failure>(&result)) {
                    // Only the Failure branch of this Result is used, so its value type does not
                    // matter.
                    finish(call, Result<QuorixLink>(std::move(*failure)));
                    return;
                }
                const QuorixLink link = std::get<AppleStartResponse>(result).authorizationURL;
                // The link must lead to Apple's page with exactly our state and nonce hash.
                if (const std::optional<QuorixError> refused = AppleWebSignIn::validate(link, state, nonceHash)) {
                    // A link that does not pass validation fails the call even though the service
                    // answered 2xx.
                    call->fail(*refused);
                    return;
                }
                call->succeed(link);
            });
    });
}

QuorixCall *QuorixClient::completeAppleSignIn(const QString &state, const QString &ticket, const QString &verifier,
                                              const QString &sessionToken) const
{
    Exchange exchange = prepare({QStringLiteral("auth"), QStringLiteral("apple"), QStringLiteral("complete")},
                                "POST", std::nullopt);
    attachJSONBody(exchange.request, AppleCompleteBody{state, ticket, verifier, sessionToken}.toJson());
    return sendCheckedCall<AppleWebSignInResult>(std::move(exchange));
}

QuorixCall *QuorixClient::fetchAccount(const QString &token) const
{
    return sendCheckedCall<AccountSummary>(prepare({QStringLiteral("account")}, "GET", token));
}

QuorixCall *QuorixClient::signOut(const QString &token) const
{
    return sendCheckedCall<Empty>(prepare({QStringLiteral("account"), QStringLiteral("session")}, "DELETE", token));
}

QuorixCall *QuorixClient::deleteAccount(const QString &token) const
{
    return sendCheckedCall<Empty>(prepare({QStringLiteral("account")}, "DELETE", token));
}

QuorixCall *QuorixClient::fetchApps(const std::optional<QString> &etag) const
{
    Exchange exchange = prepare({QStringLiteral("apps")}, "GET", std::nullopt);
    // With a stored tag, the service may answer 304 instead of sending the list again.
    if (etag)
        exchange.request.setHeader("If-None-Match", etag->toUtf8());
    return start([client = *this, exchange](QuorixCall *call) {
        client.performStep(call, exchange, [call, exchange](Result<TransportResponse> result) {
            if (Failure *failure = std::get_if<Failure>(&result)) {
                finish(call, Result<AppsResult>(std::move(*failure)));
                return;
            }
            const TransportResponse &response = std::get<TransportResponse>(result);
            // Checked before the 2xx range, and it succeeds with a default-constructed AppsResult
            // instead of a page.
            if (response.status == 304) {
                call->succeed(AppsResult());
                return;
            }
            if (response.status < 200 || response.status > 299) {
                call->fail(QuorixError::status(response.status));
                return;
            }
            Result<AppsBody> body = decodeAnswer<AppsBody>(exchange, response);
            if (Failure *failure = std::get_if<Failure>(&body)) {
                finish(call, Result<AppsResult>(std::move(*failure)));
                return;
            }
            // The answer's ETag is kept with the apps so the caller can send it back as
            // If-None-Match.
            call->succeed(AppsResult(AppsPage{std::get<AppsBody>(body).apps, response.header(QStringLiteral("ETag"))}));
        });
    });
}

QuorixCall *QuorixClient::recordTap(const QString &appID, OurAppDestination destination) const
{
    // An unusable identifier fails without sending anything, still through start, so finished
    // arrives from the event loop as for every call.
    if (!isPathSegment(appID))
        return start([](QuorixCall *call) { call->fail(QuorixError::invalidResponse()); });
    Exchange exchange = prepare({QStringLiteral("apps"), appID, QStringLiteral("clicks")}, "POST", std::nullopt,
                                shortTimeoutSeconds);
    attachJSONBody(exchange.request, TapBody{rawValue(destination)}.toJson());
    return start([client = *this, exchange](QuorixCall *call) {
        client.performStep(call, exchange, [call](Result<TransportResponse> result) {
            if (Failure *failure = std::get_if<Failure>(&result)) {
                finish(call, Result<Empty>(std::move(*failure)));
                return;
            }
            // The body is ignored; any 2xx status succeeds.
            const int status = std::get<TransportResponse>(result).status;
            if (status < 200 || status > 299)
                call->fail(QuorixError::status(status));
            else
                call->succeed(Empty{});
        });
    });
}

// ---- The diagnostics upload --------------------------------------------------------------

QuorixCall *QuorixClient::sendDiagnostics(const QString &archivePath, const QString &description,
                                          const QString &email, const DeviceDescription &device,
                                          const std::optional<QString> &sessionToken,
                                          const std::optional<QString> &category) const
{
    return start([client = *this, archivePath, description, email, device, sessionToken, category](QuorixCall *call) {
        // QString::size counts UTF-16 units, and this check comes before the file is opened.
        if (description.size() > maxDescriptionUnits) {
            call->fail(DiagnosticsInputError::descriptionTooLong());
            return;
        }
        // The size comes from the opened file, and that same handle is uploaded.
        const std::shared_ptr<UploadFile> archive = UploadFile::open(archivePath);
        // A file that cannot be opened fails as emptyArchive, the same as one smaller than
        // minArchiveBytes.
        if (!archive || archive->size() < minArchiveBytes) {
            call->fail(DiagnosticsInputError::emptyArchive());
            return;
        }
        if (archive->size() > maxArchiveBytes) {
            call->fail(DiagnosticsInputError::archiveTooLarge());
            return;
        }
        // The report goes first and declares the archive's size; only its ticket allows the
        // upload.
        Exchange report = client.prepare({QStringLiteral("diagnostics")}, "POST", sessionToken);
        attachJSONBody(report.request, DiagnosticBody{device.id, device.model, device.osVersion, description, email,
                                                      archive->size(), category}
                                           .toJson());
        // Capturing the archive keeps the opened handle alive until the upload step is done with
        // it.
        client.sendCheckedStep<DiagnosticTicket>(call, report, [client, call, archive](Result<DiagnosticTicket> result) {
            if (Failure *failure = std::get_if<Failure>(&result)) {
                finish(call, Result<DiagnosticReceipt>(std::move(*failure)));
                return;
            }
            const DiagnosticTicket &ticket = std::get<DiagnosticTicket>(result);
            // A ticket that cannot name one path segment is refused, not retried.
            if (!isPathSegment(ticket.id)) {
                call->fail(QuorixError::invalidResponse());
                return;
            }
            // The ticket's upload token, not the session token, becomes the bearer of the PUT.
            Exchange upload = client.prepare({QStringLiteral("diagnostics"), ticket.id, QStringLiteral("archive")},
                                             "PUT", ticket.uploadToken, shortTimeoutSeconds);
            // The ticket's identifier stays out of the log.
            upload.logPath = client.endpointURL(QStringList{QStringLiteral("diagnostics")}, {}).path(QUrl::FullyEncoded)
                + QStringLiteral("/{id}/archive");
            // The same size the report declared, read from the same handle.
            upload.request.setHeader("Content-Length", QByteArray::number(archive->size()));
            upload.request.setHeader("Content-Type", "application/zip");
            upload.upload = archive;
            // The first attempt passes isRetry false, so one retry remains.
            client.uploadArchive(call, std::move(upload), ticket.reference, false);
        });
    });
}

void QuorixClient::uploadArchive(QuorixCall *call, Exchange upload, QString reference, bool isRetry) const
{
    sendCheckedStep<DiagnosticReceipt>(
        call, upload, [client = *this, call, upload, reference, isRetry](Result<DiagnosticReceipt> result) {
            const Failure *failure = std::get_if<Failure>(&result);
            // A retry happens only on the first attempt and only for a real error, never a
            // cancellation: a transport failure or HTTP 502, 503 or 504. A 500 or an unreadable
            // answer finishes the call at once.
            const bool retry = failure && !isRetry && failure->error
                && (failure->error->kind() == QuorixError::Kind::transport || failure->error->isStatus(502)
                    || failure->error->isStatus(503) || failure->error->isStatus(504));
            if (!retry) {
                finish(call, std::move(result));
                return;
            }
            logger().warning(QStringLiteral("Diagnostic archive ") + loggableReference(reference)
                             + QStringLiteral(" upload failed; trying once more"));
            // Sends again at once, with no delay, using the same exchange and file handle; isRetry
            // true makes a second failure finish the call.
            client.uploadArchive(call, upload, reference, true);
        });
}
