#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QHostAddress>
#include <chrono>
#include <functional>
#include <optional>

// The scanner's view of the networks this computer is joined to: which IPv4 interfaces to sweep,
// where multicast discovery may be sent, whether a host is on the local network, and which
// addresses a sweep should touch within a budget. Stateless: every call reads the interfaces afresh.
class PXLocalNetwork
{
public:
    PXLocalNetwork() = delete;

    struct IPv4Interface {
        QString name;
        quint32 address = 0; // host byte order, first octet in the top byte
        quint32 netmask = 0;
        friend bool operator==(const IPv4Interface &, const IPv4Interface &) = default;
    };

    // One entry of the system's interface list, as getifaddrs reports it.
    struct RawInterface {
        QString name;
        unsigned int flags = 0; // IFF_*
        QHostAddress address;   // null when the entry has none
        QHostAddress netmask;   // null when the entry has none
        friend bool operator==(const RawInterface &, const RawInterface &) = default;
    };
    using InterfaceSource = std::function<std::optional<QList<RawInterface>>()>;

    static QList<IPv4Interface> ipv4Interfaces();
    static QStringList multicastInterfaces();

    // The locality test that guards every unicast request of the program. A name counts as local
    // only here; a request to a name must still go to an address that passes isLocalAddress.
    static bool isLocalHost(const QString &host);
    // The locality test for an address actually resolved or connected to.
    static bool isLocalAddress(const QHostAddress &address);

    static QList<quint32> hostAddresses(quint32 address, quint32 netmask, int limit);
    static QStringList scanTargets(int perInterface, int total);

    // What the sweep of scanTargets() asks of each scan interface, in sweep order: its subnet's
    // host count and the most addresses it may take (the subnet is swept whole when that is at
    // least the host count).
    struct SweepShare {
        IPv4Interface interface;
        quint64 hosts = 0;
        int limit = 0;
        bool whole() const { return quint64(limit) >= hosts; }
        friend bool operator==(const SweepShare &, const SweepShare &) = default;
    };
    static QList<SweepShare> sweepShares(int perInterface, int total);

    static QString dottedQuad(quint32 address);

    // Tests replace the system's interface list; an empty function restores getifaddrs.
    static void setInterfaceSource(InterfaceSource source);

    // While one exists on a thread, that thread's reads of the system's interface list reuse one
    // read for up to `maxAge`: for bursts of locality checks, such as a port scan that checks
    // every one of hundreds of probes, where getifaddrs would cost more than the probe itself.
    // Reuses nest; the list is read afresh again once the last one on the thread is gone.
    class InterfaceReuse
    {
    public:
        explicit InterfaceReuse(std::chrono::milliseconds maxAge = std::chrono::milliseconds(250));
        ~InterfaceReuse();
        InterfaceReuse(const InterfaceReuse &) = delete;
        InterfaceReuse &operator=(const InterfaceReuse &) = delete;
    };

private:
    static QStringList sweep(int perInterface, int total, QList<SweepShare> *shares);
};

inline size_t qHash(const PXLocalNetwork::IPv4Interface &i, size_t seed = 0) noexcept
{
    return qHashMulti(seed, i.name, i.address, i.netmask);
}
