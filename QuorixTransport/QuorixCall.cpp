/*
 * Gives each call a single outcome. cancel marks the request and aborts any attached exchange.
 * setExchange makes the exchange the call's child. Every outcome goes through settle, which stores
 * a result only while the call is running and then posts finished through the event loop.
 */
#include "QuorixCall.h"

#include "QuorixTransport/QuorixTransport.h"

#include <QMetaObject>

void QuorixCall::cancel()
{
    if (isFinished() || cancelRequested_)
        return;
    cancelRequested_ = true;
    if (exchange_)
        exchange_->cancel();
}

void QuorixCall::setExchange(TransportExchange *exchange)
{
    // The exchange lives no longer than the call: deleting a call aborts its request.
    if (exchange_ && exchange_ != exchange)
        exchange_->deleteLater();
    exchange_ = exchange;
    if (exchange)
        exchange->setParent(this);
}

template <typename Store>
void QuorixCall::settle(State state, Store store)
{
    // The first outcome wins; a call finishes once.
    if (isFinished())
        return;
    store();
    state_ = state;
    announce();
}

void QuorixCall::succeed(std::any value)
{
    settle(State::succeeded, [&] { value_ = std::move(value); });
}

void QuorixCall::fail(const QuorixError &error)
{
    settle(State::failed, [&] { error_ = error; });
}

void QuorixCall::fail(const DiagnosticsInputError &error)
{
    settle(State::failed, [&] { inputError_ = error; });
}

void QuorixCall::finishCancelled()
{
    settle(State::cancelled, [] {});
}

void QuorixCall::announce()
{
    // Queued, so no slot runs inside the succeed or fail that settled the call, even when that
    // happens in the code that started it.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}
