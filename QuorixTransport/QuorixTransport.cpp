/*
 * Keeps only the first outcome of an exchange and announces it through the event loop, so
 * listeners run after the call that ended the exchange has returned.
 */
#include "QuorixTransport.h"

#include <QMetaObject>

void TransportExchange::finishWith(TransportResponse response)
{
    if (isFinished())
        return;
    response_ = std::move(response);
    announce();
}

void TransportExchange::finishWith(TransportError error)
{
    if (isFinished())
        return;
    error_ = error;
    announce();
}

void TransportExchange::announce()
{
    // The queued lambda has this exchange as its context, so an exchange deleted before the event
    // loop runs the lambda never emits.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
}
