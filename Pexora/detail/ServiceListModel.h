#pragma once

#include "Pexora/probes/PXDiscoveryServiceInfo.h"

#include <QObject>
#include <QStringList>

#include <functional>

class PXScannerDelegate;

// The Bonjour services that the running scan already resolved at the device's addresses. Sends
// nothing on the network: it asks the scanner, one question per address, and keeps the answers
// as one list, each service once. Lives on the main thread; answers arriving after this object
// is gone are dropped by the scanner.
class ServiceListModel : public QObject
{
    Q_OBJECT

public:
    // `delegate` may be null (no services then) and must outlive this object.
    explicit ServiceListModel(PXScannerDelegate *delegate, QObject *parent = nullptr);

    const PXDiscoveryServiceList &services() const { return m_services; }
    // True from the start until the first gathering ends.
    bool isLoading() const { return m_isLoading; }

    // Gathers the services at `addresses` and replaces the list in one step when every answer is
    // in; `done` runs then. A newer gathering supersedes a running one, whose answers are dropped.
    void load(const QStringList &addresses, std::function<void()> done = {});

    // Keeps the first service of each identifier, in order.
    static PXDiscoveryServiceList unique(const PXDiscoveryServiceList &services);

Q_SIGNALS:
    void changed();

private:
    void finish(const PXDiscoveryServiceList &services);

    PXScannerDelegate *const m_delegate;
    PXDiscoveryServiceList m_services;
    bool m_isLoading = true;
    quint64 m_generation = 0;
};
