#pragma once

#include "QuorixTransport/TransportError.h"
#include "QuorixTransport/TransportRequest.h"
#include "QuorixTransport/TransportResponse.h"

#include <QObject>

#include <memory>
#include <optional>

class UploadFile;

// One running exchange of a transport. It finishes exactly once, with a response (any status)
// or an error, and announces it with `finished`, always from the event loop (never from inside
// `send` or `cancel`). The caller owns the object.
class TransportExchange : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The caller's cancellation: a running exchange stops and finishes as cancelled.
    virtual void cancel() = 0;

    bool isFinished() const { return response_.has_value() || error_.has_value(); }
    const std::optional<TransportResponse> &response() const { return response_; }
    const std::optional<TransportError> &error() const { return error_; }

Q_SIGNALS:
    void finished();

protected:
    // The first outcome wins; later ones are dropped.
    void finishWith(TransportResponse response);
    void finishWith(TransportError error);

private:
    void announce();

    std::optional<TransportResponse> response_;
    std::optional<TransportError> error_;
};

// The client's transport: sends one prepared request, optionally uploading a file as its body
// (the request's own body is then not used).
class QuorixTransport
{
public:
    virtual ~QuorixTransport() = default;
    virtual TransportExchange *send(const TransportRequest &request, std::shared_ptr<UploadFile> uploadFile) = 0;
};
