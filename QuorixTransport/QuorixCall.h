#pragma once

#include "QuorixCore/DiagnosticsInputError.h"
#include "QuorixCore/QuorixError.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <optional>

class TransportExchange;

// One running operation of the service client. It finishes exactly once, announced by
// `finished` from the event loop (never from inside the call that started it): with a value,
// with a failure (a QuorixError, or a DiagnosticsInputError for a support upload refused before
// sending), or as cancelled, which is no QuorixError. Like a network reply, the caller owns the
// object; deleting a running call cancels its exchange.
class QuorixCall : public QObject
{
    Q_OBJECT
public:
    enum class State { running, succeeded, failed, cancelled };

    State state() const { return state_; }
    bool isFinished() const { return state_ != State::running; }
    bool isCancelled() const { return state_ == State::cancelled; }
    const std::optional<QuorixError> &error() const { return error_; }
    const std::optional<DiagnosticsInputError> &inputError() const { return inputError_; }

    // The value of a succeeded call; none while running, after a failure or for another type.
    template <typename T>
    std::optional<T> value() const
    {
        if (const T *v = std::any_cast<T>(&value_))
            return *v;
        return std::nullopt;
    }

    // Cancels the operation: before sending nothing is sent; a request in flight is aborted. The
    // call then finishes as cancelled. No effect once finished.
    void cancel();
    bool isCancelRequested() const { return cancelRequested_; }

Q_SIGNALS:
    void finished();

private:
    friend class QuorixClient;
    QuorixCall() = default;

    void setExchange(TransportExchange *exchange);
    void succeed(std::any value);
    void fail(const QuorixError &error);
    void fail(const DiagnosticsInputError &error);
    void finishCancelled();
    template <typename Store>
    void settle(State state, Store store);
    void announce();

    State state_ = State::running;
    std::optional<QuorixError> error_;
    std::optional<DiagnosticsInputError> inputError_;
    std::any value_;
    bool cancelRequested_ = false;
    QPointer<TransportExchange> exchange_;
};
