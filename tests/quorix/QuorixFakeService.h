#pragma once

// A fake of the maker's HTTPS service, for tests only.
//
// It listens on 127.0.0.1 (a free port) and speaks real TLS with a server certificate issued at
// start by a certificate authority that is also made at start (openssl, in a temporary folder).
// The client under test trusts that authority through its configuration (caCertificates()),
// never by turning verification off.
//
// Answers come from a script: answer("GET", "/pexora/v1/apps", ...) queues an answer for that
// method and path (the path as sent, percent-encoded, without the query). Each request takes the
// next queued answer; the last one stays and answers every further request. A request with no
// script gets 404 with "{}". Every request is recorded: connection number, method, target, header
// fields in the order sent, body.
//
//   QuorixFakeService fake;
//   QVERIFY2(fake.start(), qPrintable(fake.errorString()));
//   fake.answer("POST", "/pexora/v1/devices/check-in", QuorixFakeService::json(200, R"({"session":"none"})"));
//   ... client with fake.baseUrl() and fake.caCertificates() ...
//   QTRY_COMPARE(fake.requests().size(), 1);
//   QCOMPARE(fake.requests()[0].header("authorization"), std::nullopt);

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSslServer;
class QTcpSocket;

class QuorixFakeService : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        int status = 200;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool stall = false;         // never answer; keep the connection open until the client leaves
        bool breakOff = false;      // close the connection halfway through the declared body
        bool withoutLength = false; // no Content-Length: the body ends when the connection closes
        int dripMs = 0;             // when > 0: send the body one byte every dripMs milliseconds
        bool hold = false;          // answer only when releaseHeld() is called
    };

    struct Request
    {
        int connection = 0; // numbered from 1 in order of acceptance
        QByteArray method;
        QByteArray target;  // path and query as sent
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray path() const;  // target without the query
        QByteArray query() const; // after "?", or empty
        // First field of that name (any letter case), or none; count() of all such fields.
        std::optional<QByteArray> header(const QByteArray &name) const;
        int count(const QByteArray &name) const;
    };

    explicit QuorixFakeService(QObject *parent = nullptr);
    ~QuorixFakeService() override;

    // Makes the authority and certificate and starts listening; false with errorString() set.
    bool start();
    QString errorString() const { return error_; }

    QUrl baseUrl() const;                          // "https://127.0.0.1:<port>", no path
    QList<QSslCertificate> caCertificates() const; // the authority to trust
    QString caCertificatePath() const;             // the same, as a PEM file

    void answer(const QByteArray &method, const QByteArray &path, Answer answer);
    static Answer json(int status, const QByteArray &body,
                       std::vector<std::pair<QByteArray, QByteArray>> headers = {});

    const QList<Request> &requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Forgets the script, the recorded requests and the reading pace (between test functions).
    void reset()
    {
        script_.clear();
        requests_.clear();
        held_.clear();
        readSlowly(0, 0);
    }
    // On connections accepted from now on, the first `slowBytes` bytes a client sends are read at
    // no more than `bytesPerSecond`, through small socket buffers, so that a request body stays in
    // the client's hands for a while; the rest is read at full speed. 0: no pacing. The client
    // sees that pace only where the kernel's send buffers are small (tcp_wmem): otherwise it takes
    // megabytes of a body from the client at once.
    void readSlowly(qint64 bytesPerSecond, qint64 slowBytes)
    {
        slowRate_ = bytesPerSecond;
        slowBytes_ = slowBytes;
    }
    int connectionCount() const { return connections_; }
    // Connections the clients still hold open.
    int openConnectionCount() const { return int(open_.size()); }
    // Sends every held answer whose connection is still open; returns how many were sent.
    int releaseHeld();

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    bool makeCertificates();
    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, const Answer &answer);

    QTemporaryDir dir_;
    QSslServer *server_ = nullptr;
    QString error_;
    QList<QSslCertificate> ca_;
    QHash<QByteArray, QList<Answer>> script_;
    QList<Request> requests_;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> open_;
    QList<std::pair<QPointer<QTcpSocket>, Answer>> held_;
    int connections_ = 0;
    qint64 slowRate_ = 0;
    qint64 slowBytes_ = 0;
};
