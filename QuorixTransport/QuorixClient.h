#pragma once

#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/OurAppDestination.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixCore/QuorixConfiguration.h"
#include "QuorixCore/QuorixError.h"
#include "QuorixTransport/QuorixCall.h"
#include "QuorixTransport/TransportRequest.h"
#include "QuorixTransport/TransportResponse.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QuorixLogger;
class QuorixTransport;
class UploadFile;

// The client of the maker's HTTPS service: a plain value (configuration, identity, a transport
// and the online flag, the last two shared by copies) with one asynchronous operation per
// endpoint. Every operation returns a QuorixCall owned by the caller; its value type is named
// with each operation. Nothing else in the program sends to the service.
class QuorixClient
{
public:
    // The answer of operations whose answer carries nothing.
    struct Empty
    {
        // Any JSON text, or no body at all, reads as Empty; a body that is not JSON does not.
        static std::optional<Empty> decode(const QByteArray &json);
        bool operator==(const Empty &) const = default;
    };

    // A new apps list and the answer's entity tag (none when the answer carried none).
    struct AppsPage
    {
        QList<PromotedApp> apps;
        std::optional<QString> etag;
        bool operator==(const AppsPage &) const = default;
    };
    // The value of fetchApps: none when the list is unchanged (304).
    using AppsResult = std::optional<AppsPage>;

    using QueryItem = std::pair<QString, std::optional<QString>>;
    using HeaderList = std::vector<std::pair<QString, QString>>;

    static constexpr qint64 maxArchiveBytes = 52428800;
    static constexpr qint64 minArchiveBytes = 22;
    static constexpr qsizetype maxDescriptionUnits = 4000;
    static constexpr double checkInTimeoutSeconds = 3.0;
    static constexpr double shortTimeoutSeconds = 8.0;
    static constexpr double defaultTimeoutSeconds = 12.0;

    QuorixClient(QuorixConfiguration configuration, ClientIdentity identity,
                 std::shared_ptr<QuorixTransport> transport, std::function<bool()> isOnline);

    const QuorixConfiguration &configuration() const { return configuration_; }
    const ClientIdentity &identity() const { return identity_; }

    // The seven lower-case field names that extra headers may never set.
    static const QSet<QString> &reservedHeaderNames();
    // The logger of the area "transport"; every line of the client goes there.
    static const QuorixLogger &logger();

    // The API root followed by the path ("/" separates segments, each percent-encoded) and the
    // query ("+" always written "%2B"); no "?" for an empty query.
    QUrl endpointURL(const QString &path, const std::vector<QueryItem> &query = {}) const;
    // A request with the identity headers, the bearer token when one is given (an empty one
    // too), the timeout for the path (or the one given) and the extra headers that touch
    // neither a reserved nor an already-set field.
    TransportRequest makeRequest(const QString &path, const std::vector<QueryItem> &query, const QByteArray &method,
                                 const std::optional<QString> &token, const HeaderList &headers = {},
                                 std::optional<double> timeoutSeconds = std::nullopt) const;
    // Sets the compact JSON body and "Content-Type: application/json".
    static void attachJSONBody(TransportRequest &request, const QJsonObject &body);

    // Sends a prepared request and yields its TransportResponse, whatever its status.
    QuorixCall *perform(const TransportRequest &request, std::shared_ptr<UploadFile> uploadFile = nullptr) const;

    // The operations of the service. Values: health ServiceStatus; checkIn CheckInResponse;
    // signIn and fetchAccount AccountSummary; startAppleSignIn QuorixLink (the checked
    // authorize link); completeAppleSignIn AppleWebSignInResult; signOut, deleteAccount and
    // recordTap Empty; fetchApps AppsResult; sendDiagnostics DiagnosticReceipt.
    QuorixCall *health() const;
    QuorixCall *checkIn(const DeviceDescription &device, const std::optional<QString> &token) const;
    QuorixCall *signIn(const QString &identityToken, const QString &nonce, const QString &sessionToken,
                       const QString &deviceID, const QString &name,
                       const std::optional<QString> &authorizationCode) const;
    QuorixCall *startAppleSignIn(const QString &state, const QString &nonceHash, const QString &verifierHash,
                                 const QString &deviceID) const;
    QuorixCall *completeAppleSignIn(const QString &state, const QString &ticket, const QString &verifier,
                                    const QString &sessionToken) const;
    QuorixCall *fetchAccount(const QString &token) const;
    QuorixCall *signOut(const QString &token) const;
    QuorixCall *deleteAccount(const QString &token) const;
    QuorixCall *fetchApps(const std::optional<QString> &etag) const;
    QuorixCall *recordTap(const QString &appID, OurAppDestination destination) const;
    QuorixCall *sendDiagnostics(const QString &archivePath, const QString &description, const QString &email,
                                const DeviceDescription &device, const std::optional<QString> &sessionToken,
                                const std::optional<QString> &category) const;

private:
    // No value: the call was cancelled. Otherwise the error of the step.
    struct Failure
    {
        std::optional<QuorixError> error;
    };
    template <typename T>
    using Result = std::variant<T, Failure>;
    template <typename T>
    using Continuation = std::function<void(Result<T>)>;

    // One request on its way: the request, the path as log lines show it, the upload file.
    struct Exchange
    {
        TransportRequest request;
        QString logPath;
        std::shared_ptr<UploadFile> upload;
    };

    QUrl endpointURL(const QStringList &segments, const std::vector<QueryItem> &query) const;
    Exchange prepare(const QStringList &segments, const QByteArray &method, const std::optional<QString> &token,
                     std::optional<double> timeoutSeconds = std::nullopt) const;
    static QString methodOf(const TransportRequest &request);
    static QString pathOf(const TransportRequest &request);

    void performStep(QuorixCall *call, Exchange exchange, Continuation<TransportResponse> done) const;
    template <typename T>
    void sendCheckedStep(QuorixCall *call, Exchange exchange, Continuation<T> done) const;
    template <typename T>
    static Result<T> decodeAnswer(const Exchange &exchange, const TransportResponse &response);

    // Starts `body` from the event loop, so a call cancelled at once sends nothing.
    static QuorixCall *start(std::function<void(QuorixCall *)> body);
    template <typename T>
    static void finish(QuorixCall *call, Result<T> result);
    template <typename T>
    QuorixCall *sendCheckedCall(Exchange exchange) const;

    void uploadArchive(QuorixCall *call, Exchange upload, QString reference, bool isRetry) const;

    QuorixConfiguration configuration_;
    ClientIdentity identity_;
    std::shared_ptr<QuorixTransport> transport_;
    std::function<bool()> isOnline_;
};
