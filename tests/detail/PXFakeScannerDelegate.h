#pragma once

#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/engine/PXScannerDelegate.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// The scanner as the detail screen sees it: services per address as the test sets them, port
// names from the built-in table. Every answer comes later from the event loop, after `delay`
// milliseconds, and never when the asker is gone.
class PXFakeScannerDelegate final : public PXScannerDelegate
{
public:
    void services(const QString &address, QObject *context,
                  std::function<void(const PXDiscoveryServiceList &)> reply) override
    {
        askedServices.append(address);
        const PXDiscoveryServiceList list = servicesByAddress.value(address);
        QTimer::singleShot(delayByAddress.value(address, 0), context, [reply, list] { reply(list); });
    }

    void portDescriptions(int port, QObject *context,
                          std::function<void(const QList<KnownPortEntry> &)> reply) override
    {
        askedPorts.append(port);
        const QList<KnownPortEntry> entries =
            namesByPort.contains(port) ? namesByPort.value(port) : KnownPortIndex::shared().portDescriptions(port);
        QTimer::singleShot(0, context, [reply, entries] { reply(entries); });
    }

    QHash<QString, PXDiscoveryServiceList> servicesByAddress;
    QHash<QString, int> delayByAddress;
    QHash<int, QList<KnownPortEntry>> namesByPort; // overrides the table
    QStringList askedServices;
    QList<int> askedPorts;
};
