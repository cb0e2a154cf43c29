#pragma once

#include "Pexora/engine/PXScanProbes.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>

#include <chrono>
#include <optional>

// A probe set that plays a script instead of touching the network: the scripted engine of the
// view-model and window tests, and of demonstrations without a network. Each scan plays the
// script from its start: every probe delivers its scripted lists at their times, the ARP sweep
// finishes when told, and every host probe answers after its delay with the scripted results.
//
// Tests can also drive the probes of the running scan by hand through the accessors, which must
// be used on the scanner's thread (post onto it), and read what the scan asked for.
class PXScriptedScanProbes final : public PXScanProbes
{
public:
    template<typename T>
    struct Timed {
        std::chrono::milliseconds at{0};
        T value;
    };

    struct HostAnswer {
        std::chrono::milliseconds delay{0};
        QList<PXRtspProbeResult> rtsp;
        QList<PXWebFingerprintResult> web;
        // Answers with its results even after a cancel, as a probe that was already past the
        // point of no return does.
        bool ignoresCancel = false;
    };

    struct Script {
        QStringList multicastInterfaces{QStringLiteral("lab0")};
        // 10.77.0.1/24 on lab0.
        QList<PXLocalNetwork::IPv4Interface> ipv4Interfaces{{QStringLiteral("lab0"), 0x0A4D0001u, 0xFFFFFF00u}};
        bool sweepCoversSubnets = true;
        bool hasDefaultRoute = true;
        bool bonjourCanRun = true;
        // The completeness test's count of candidate hosts; absent: counted from the interfaces.
        // A scripted network is small unless told otherwise.
        std::optional<int> candidateHostCount{0};

        QList<Timed<QList<PXArpService>>> arpLists;
        // When the sweep reports that it has ended; absent: only when finishArpSweep() is called.
        std::optional<std::chrono::milliseconds> arpFinishedAt{std::chrono::milliseconds(500)};
        QList<Timed<PXOnvifProbeMatchMap>> onvifMaps;
        QList<Timed<QList<PXSSDPDevice>>> ssdpLists;
        // By browsed type in lower case ("_axis-video._tcp."); the meta-query's type is
        // "_services._dns-sd._udp.".
        QHash<QString, QList<Timed<PXDiscoveryServiceList>>> bonjourLists;
        // By host text; hosts without an entry answer at once with nothing.
        QHash<QString, HostAnswer> hosts;
    };

    PXScriptedScanProbes();
    explicit PXScriptedScanProbes(Script script);
    ~PXScriptedScanProbes() override;

    // Takes effect for the probes made afterwards (the next scan).
    void setScript(const Script &script);
    Script script() const;

    QStringList multicastInterfaces() const override;
    QList<PXLocalNetwork::IPv4Interface> ipv4Interfaces() const override;
    // IPv4 literals inside the scripted interfaces, ".local" names and link-local or unique-local
    // IPv6 literals.
    bool isLocalHost(const QString &host) const override;
    int candidateHostCount(int cap) const override;
    bool sweepCoversSubnets(int perInterface, int total) const override;
    bool hasDefaultRoute() const override;

    std::unique_ptr<PXScanArpSweep> makeArpSweep() override;
    std::unique_ptr<PXScanServiceBrowser> makeBrowser(const QString &domain, const QString &type) override;
    std::unique_ptr<PXScanSSDPDiscovery> makeSSDPDiscovery() override;
    std::unique_ptr<PXScanOnvifSubscription> subscribeOnvif() override;
    std::shared_ptr<PXScanHostProbe> probeHost(const QString &host, const PXScanHostProbePlan &plan,
                                               std::function<void(PXScanHostProbeOutcome)> done) override;

    // What the scans asked, in order; safe from any thread.
    QStringList probedHosts() const;
    QStringList browsedTypes() const;
    int cancelledHostProbes() const;
    int arpSweepsStarted() const;

    // The probes of the running scan (scanner thread only); null when the scan has none.
    PXScanArpSweep *arpSweep() const { return m_arpSweep; }
    PXScanSSDPDiscovery *ssdpDiscovery() const { return m_ssdpDiscovery; }
    PXScanOnvifSubscription *onvifSubscription() const { return m_onvifSubscription; }
    PXScanServiceBrowser *browser(const QString &typeLowerCase) const;

    // Drive the running scan's probes by hand (scanner thread only).
    void emitArpList(const QList<PXArpService> &services);
    // With `lastList`, the sweep's final list is stored as its newest read but, as can happen
    // between threads, reported only after `finished`.
    void finishArpSweep(const std::optional<QList<PXArpService>> &lastList = std::nullopt);

private:
    class ArpSweep;
    class Browser;
    class SSDP;
    class Onvif;
    class HostProbe;
    friend class ArpSweep;
    friend class HostProbe;

    void record(QStringList *list, const QString &text);

    mutable QMutex m_lock; // guards the script and the records
    Script m_script;
    QStringList m_probedHosts;
    QStringList m_browsedTypes;
    int m_cancelledHostProbes = 0;
    int m_arpSweepsStarted = 0;

    QPointer<PXScanArpSweep> m_arpSweep;
    QPointer<PXScanSSDPDiscovery> m_ssdpDiscovery;
    QPointer<PXScanOnvifSubscription> m_onvifSubscription;
    QHash<QString, QPointer<PXScanServiceBrowser>> m_browsers;
    // Parent of the pending host answers, on the scanner's thread; made with the first of them and
    // deleted as that thread ends.
    QPointer<QObject> m_anchor;
};
