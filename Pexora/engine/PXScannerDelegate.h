#pragma once

#include "Pexora/detail/ports/KnownPortEntry.h"
#include "Pexora/probes/PXDiscoveryServiceInfo.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

// What the device detail screen asks of the running scanner. Both questions are asynchronous and
// start no network traffic: the answer is delivered on the thread of `context`; nothing is
// delivered when `context` is gone by then.
class PXScannerDelegate
{
public:
    virtual ~PXScannerDelegate() = default;

    // The Bonjour services that the scan resolved at `address` (exact text match), in browser
    // order. They stay available after the observation window, until the next scan starts.
    virtual void services(const QString &address, QObject *context,
                          std::function<void(const PXDiscoveryServiceList &)> reply) = 0;

    // Every known-port entry covering `port`, in table order; the first names the port. Empty
    // when no entry covers it.
    virtual void portDescriptions(int port, QObject *context,
                                  std::function<void(const QList<KnownPortEntry> &)> reply) = 0;
};
