#pragma once

#include "Pexora/probes/PXAvahiPoll.h"
#include "Pexora/probes/PXDiscovery.h"

#include <QHash>

#include <map>
#include <memory>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceTypeBrowser;

// The DNS-SD backend over the Avahi daemon (avahi-client on the system bus), run on the Qt event
// loop of the thread that creates it. It speaks the browser's DNS-SD terms: names, types and
// domains with their trailing dots, the meta-query's answers in DNS-SD form, and one answer per
// instance and interface whatever the transport (IPv4 or IPv6) it was seen on. Address lookups are
// record browsers for the host's A and AAAA records; a lookup ends when both have answered all
// they have for now.
class PXAvahiDiscovery final : public PXDiscovery::Backend
{
public:
    explicit PXAvahiDiscovery(Listener &listener);
    ~PXAvahiDiscovery() override;

    bool startBrowse(const QString &type, const QString &domain) override;
    void stopBrowse() override;
    OperationID startResolve(quint32 interfaceIndex, const QString &name, const QString &type,
                             const QString &domain) override;
    OperationID startAddressLookup(quint32 interfaceIndex, const QString &host) override;
    void release(OperationID operation) override;

    struct Operation;

private:
    bool connect();
    void instanceEvent(bool added, int interfaceIndex, int protocol, const QString &name, const QString &type,
                       const QString &domain);

    friend struct PXAvahiDiscoveryCallbacks;

    Listener &m_listener;
    PXAvahiPoll m_poll;
    AvahiClient *m_client = nullptr;
    bool m_failed = false;
    AvahiServiceBrowser *m_browser = nullptr;
    AvahiServiceTypeBrowser *m_typeBrowser = nullptr;
    // The transports each listed instance is present on: it is added with the first and removed
    // with the last.
    QHash<QString, unsigned> m_presence;
    std::map<OperationID, std::unique_ptr<Operation>> m_operations;
    OperationID m_nextOperation = 1;
};
