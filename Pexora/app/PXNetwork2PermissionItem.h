#pragma once

#include "Pexora/app/PXNetworkServer.h"
#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/app/PXPermissionPublication.h"

#include <QLatin1String>

#include <functional>
#include <memory>
#include <optional>

namespace PXDiscovery {
class Browser;
}

// The local-network permission, learnt by listening: a WebSocket listener on a port of the
// system's choosing, then a browse for the probe's service type and a DNS-SD registration that
// advertises the listener. A listener that cannot be made is a denial; a registration that is
// established means the program may listen on and publish to the local network. Every part of
// the probe runs only until its answer is known.
class PXNetwork2PermissionItem : public PXPermissionItem, public PXNetworkServerDelegate
{
    Q_OBJECT
    Q_INTERFACES(PXNetworkServerDelegate)
public:
    static constexpr QLatin1String domain{"local"};
    static constexpr QLatin1String serviceType{"_preflight_check._tcp"};
    static constexpr QLatin1String serviceName{"LocalNetworkPrivacy"};
    static constexpr QLatin1String serviceText{"Pexora"};
    static constexpr int serverConcurrency = 1;
    static constexpr int answerTimeoutMs = 1000;
    // A late answer is still taken, but the listener is not kept open for ever waiting for one.
    static constexpr int probeLifetimeMs = 30000;

    using BrowserFactory = std::function<std::unique_ptr<PXDiscovery::Browser>(const QString &domain,
                                                                               const QString &type)>;

    // What the probe is made of; the defaults are the system's.
    struct Probes {
        PXPermissionPublication::Factory publication;
        BrowserFactory browser;
        PXNetworkServer::Endpoint endpoint = PXNetworkServer::Endpoint::wild();
        int timeoutMs = answerTimeoutMs;
        int lifetimeMs = probeLifetimeMs;
    };

    explicit PXNetwork2PermissionItem(QObject *parent = nullptr);
    explicit PXNetwork2PermissionItem(Probes probes, QObject *parent = nullptr);
    ~PXNetwork2PermissionItem() override;

    // Only a request can learn the permission.
    void refresh() override {}
    // Starts the listener and, once it is ready, the browse and the registration. The request
    // ends with the registration's outcome, a listener that cannot be made, or the timeout.
    void request(Completion completion) override;

    PXNetworkServer *server() const { return m_server.get(); }
    PXPermissionPublication *service() const { return m_service.get(); }
    PXDiscovery::Browser *browser() const { return m_browser.get(); }

    void networkServerDidBecomeReady(PXNetworkServer *server) override;
    void networkServerDidFail(const TollbrookError &error) override;

private:
    void outcomeReceived(quint64 request, PXPermissionPublication::Outcome outcome);
    void timeoutReached(quint64 request);
    void lifetimeReached(quint64 probe);
    void stopProbe();

    Probes m_probes;
    std::unique_ptr<PXNetworkServer> m_server;
    std::unique_ptr<PXPermissionPublication> m_service;
    std::unique_ptr<PXDiscovery::Browser> m_browser;
    quint64 m_request = 0;
    quint64 m_probe = 0; // generation of the running probe; reports of older ones are dropped
    bool m_answered = true;
};
