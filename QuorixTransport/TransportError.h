#pragma once

#include <QString>

// Why a transport produced no usable answer. The reason is recorded by the transport itself when
// it aborts an exchange: the network layer reports its own time-outs and a caller's cancellation
// alike as a cancelled operation, and only the transport knows which one it was.
struct TransportError
{
    enum class Kind {
        timedOut,           // the idle limit or the whole-exchange limit passed
        cancelled,          // the caller cancelled the exchange
        failed,             // the network layer failed (refused, TLS refused, reset, ...)
        badServerResponse,  // the answer was no HTTP response, or broke off
        answerTooLarge,     // the answer body passed the size cap
        refusedRequest,     // the request itself could not be sent (no https URL, bad field, bad file)
    };

    Kind kind = Kind::failed;
    // The numeric QNetworkReply::NetworkError, when the network layer reported one.
    int networkError = 0;

    // A log text built from fixed parts only: the kind and the numeric error. The network layer's
    // own message is free text that can name the host, so it is never used.
    QString safeDescription() const;

    bool operator==(const TransportError &) const = default;
};
