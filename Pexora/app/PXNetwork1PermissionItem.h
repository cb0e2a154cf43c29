#pragma once

#include "Pexora/app/PXNetworkServer.h"
#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/app/PXPermissionPublication.h"

#include <QHostAddress>
#include <QLatin1String>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

// The local-network permission, learnt by publishing a DNS-SD service: established means this
// program may use the local network, refused means it may not, and no answer within the timeout
// leaves it unknown. Linux asks the user nothing, so the question is simply whether the program
// can publish on the local network right now.
//
// Where no DNS-SD responder runs at all (no Avahi daemon), publishing says nothing about the
// network: the preflight listener decides instead. The item is allowed when this computer can
// listen on the local network and be reached there, at one of its own local-network addresses;
// its note then tells the user that device names from DNS-SD need the daemon.
class PXNetwork1PermissionItem : public PXPermissionItem, public PXNetworkServerDelegate
{
    Q_OBJECT
    Q_INTERFACES(PXNetworkServerDelegate)
public:
    // The addresses of this computer on its local networks; the listener must be reachable at one.
    using AddressSource = std::function<QList<QHostAddress>()>;
    static const QString noResponderNote;
    // How long the listener may take to be reached.
    static constexpr int reachTimeoutMs = 2000;

    static constexpr QLatin1String domain{"local."};
    static constexpr QLatin1String serviceType{"_preflight_check._tcp"};
    static constexpr QLatin1String serviceName{"LocalNetworkPrivacy"};
    static constexpr quint16 servicePort = 12345;
    // Avahi announces a service only once it has probed the name on the link, which takes it
    // about a second (three probes 250 ms apart after a random start); a shorter wait would
    // report an open network as unknown half of the time.
    static constexpr int publicationTimeoutMs = 2500;

    explicit PXNetwork1PermissionItem(PXPermissionPublication::Factory factory = {},
                                      int timeoutMs = publicationTimeoutMs, QObject *parent = nullptr);
    ~PXNetwork1PermissionItem() override;

    // The publication is the only way to learn the permission, so there is nothing to re-read.
    void refresh() override {}
    // Publishes the service. The request ends with the publication's outcome or the timeout,
    // whichever comes first; an outcome that comes after the timeout still sets the status.
    void request(Completion completion) override;

    // The outcome recorded last, by a publication or a timeout.
    std::optional<Status> response() const { return m_response; }
    // The publication still running, if any.
    PXPermissionPublication *manager() const { return m_manager.get(); }

    static PXPermissionPublication::Service service();

    // Tests stand in addresses of their own; the default is the scan interfaces' addresses.
    void setLocalAddresses(AddressSource source);
    // The preflight listener while it is being tried, if it is.
    PXNetworkServer *server() const { return m_server.get(); }

    void networkServerDidBecomeReady(PXNetworkServer *server) override;
    void networkServerDidFail(const TollbrookError &error) override;

private:
    void outcomeReceived(quint64 publication, PXPermissionPublication::Outcome outcome);
    void timeoutReached(quint64 request);
    void stopPublication();
    void startPreflight();
    void reachNext(quint64 preflight, QList<QHostAddress> addresses, quint16 port);
    void preflightAnswered(quint64 preflight, bool reachable);
    void stopPreflight();

    PXPermissionPublication::Factory m_factory;
    const int m_timeoutMs;
    std::optional<Status> m_response;
    std::unique_ptr<PXPermissionPublication> m_manager;
    quint64 m_publication = 0; // generation of m_manager; outcomes of older ones are dropped
    quint64 m_request = 0;
    bool m_answered = true; // whether the latest request has its answer

    AddressSource m_localAddresses;
    std::unique_ptr<PXNetworkServer> m_server;
    std::unique_ptr<QWebSocket> m_reach;
    quint64 m_preflight = 0; // generation of the preflight check; answers of older ones are dropped
};
