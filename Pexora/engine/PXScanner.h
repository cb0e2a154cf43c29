#pragma once

#include "Pexora/engine/PXActorGate.h"
#include "Pexora/engine/PXCancelToken.h"
#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXScanProbes.h"
#include "Pexora/engine/PXScanStatus.h"
#include "Pexora/engine/PXScannerDelegate.h"
#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/engine/PXScannerPresentationBuilder.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

class KnownPortIndex;
class PXScannerRtspItem;
class PXScannerWebItem;
class PXTaskScheduler;
class QTimer;

// The scan engine: one process-wide actor that runs at most one scan at a time. A scan, named by
// a UUID its caller chooses, starts the ONVIF, ARP, Bonjour and SSDP probes, probes every newly
// seen local host for web pages and RTSP streams, keeps the results per item type, and streams
// snapshots of sections, rows and counts to its subscribers until the scan completes: once its
// observation window has ended, the ARP sweep has finished and no host probe is pending.
//
// The scanner lives on its own thread ("PXScanner"); only its own slots touch its state. Its public
// operations may be called from any thread and return at once; every follow-up that runs apart
// from it (a probe's list, a timer, a host probe's results) carries the scan identifier and is
// dropped when that scan is no longer current.
class PXScanner : public QObject, public PXScannerDelegate
{
    Q_OBJECT

public:
    using ItemType = PXScannerItemType;
    using ItemsByType = QMap<PXScannerItemType, PXScannerItemList>;
    using StatusByType = QMap<PXScannerItemType, PXScanStatus>;

    struct Config {
        std::chrono::milliseconds observationWindow{10000};
        std::chrono::milliseconds presentationDelay{350};
        int serviceProbeConcurrency = 5;
        PXScanHostProbePlan serviceProbe{
            {{QStringLiteral("http"), 80},
             {QStringLiteral("https"), 443},
             {QStringLiteral("http"), 8000},
             {QStringLiteral("http"), 8080},
             {QStringLiteral("https"), 8443}},
            {554, 8554, 10554, 7070, 7447},
            std::chrono::milliseconds(2000)};
        QStringList bonjourTypes{
            QStringLiteral("_rtsp._tcp."),  QStringLiteral("_onvif._tcp."),     QStringLiteral("_axis-video._tcp."),
            QStringLiteral("_psia._tcp."),  QStringLiteral("_cgi._tcp."),       QStringLiteral("_http._tcp."),
            QStringLiteral("_https._tcp."), QStringLiteral("_hap._tcp."),       QStringLiteral("_googlecast._tcp."),
            QStringLiteral("_matter._tcp."),
        };
        // A network with at least this many candidate hosts on which the sweep saw at most one
        // neighbour was not really swept.
        int sparseNetworkHosts = 32;
        int sweepPerInterface = 1024;
        int sweepTotal = 2048;
    };

    // What the scanner holds, for tests and diagnostics.
    struct State {
        QUuid currentScanID;
        QUuid presentationScanID;
        bool isScanActive = false;
        bool scanIncomplete = false;
        bool observationWindowFinished = false;
        bool arpFinished = false;
        qint64 pendingServiceProbes = 0;
        QSet<QString> knownAddresses;
        QSet<QString> portProbeAddresses;
        QStringList serviceProbeHosts;
        QStringList browserTypes;
        int subscriberCount = 0;
        bool presentationPending = false;
        ItemsByType itemsByType;
        StatusByType statusByType;
    };

    struct Deleter {
        void operator()(PXScanner *scanner) const;
    };
    using Handle = std::unique_ptr<PXScanner, Deleter>;

    // The one scanner of the application, with the real probes; made on first use from any
    // thread, and torn down when the application object goes.
    static PXScanner &shared();
    // A scanner of its own, on a thread of its own (tests, tools); the handle stops it.
    static Handle create(std::shared_ptr<PXScanProbes> probes);
    static Handle create(std::shared_ptr<PXScanProbes> probes, const Config &config);

    // Stops whatever runs (silently) and starts a scan under `id`. Nothing happens at all when
    // `request` has been cancelled by the time the scanner gets to it.
    void startScan(const QUuid &id, const PXCancelToken &request = {});
    // Stops the running scan. With markIdle the device status becomes idle; a scan stopped before
    // it completed is marked incomplete, so it is never shown as complete.
    void stopScan(bool markIdle, const PXCancelToken &request = {});

    // A new subscription: it receives the current snapshot at once, then at most one snapshot every
    // presentationDelay while things change. Call it on the thread that reads the stream;
    // destroying the stream ends the subscription.
    std::unique_ptr<PXPresentationStream> presentations();

    // PXScannerDelegate. Call them on the thread of `context`.
    void services(const QString &address, QObject *context,
                  std::function<void(const PXDiscoveryServiceList &)> reply) override;
    void portDescriptions(int port, QObject *context,
                          std::function<void(const QList<KnownPortEntry> &)> reply) override;

    // The scanner's state, delivered on the thread of `context`.
    void inspect(QObject *context, std::function<void(const State &)> reply);

    const Config &config() const { return m_config; }

private:
    PXScanner(std::shared_ptr<PXScanProbes> probes, const Config &config);
    ~PXScanner() override;

    // A consumer of one probe stream: cancelled by a stop or by completion.
    struct Consumer {
        std::shared_ptr<std::atomic<bool>> cancelled;
        QMetaObject::Connection connection;
    };

    void assertOnScanner() const;

    // Lifecycle.
    void startScanNow(const QUuid &id);
    void stopScanNow(bool markIdle);
    void observationWindowEnded(const QUuid &id);
    void setStatus(const PXScanStatus &status, ItemType type);
    void arpScanFinished(const QUuid &id);
    void serviceProbeFinished(const QString &host, const QUuid &id);
    void checkCompletion(const QUuid &id);
    void markIncomplete(const char *why);

    // Ingest and the host probes.
    void ingest(const PXScannerItemList &items, ItemType type);
    void queueServiceProbes(const QStringList &hosts);
    void runServiceProbeJob(const QString &host, const QUuid &id, std::function<void()> completion);
    void applyServiceResults(const QString &host, const QList<PXRtspProbeResult> &rtsp,
                             const QList<PXWebFingerprintResult> &web, const QUuid &id);

    // Snapshots.
    void schedulePresentation();
    void publishPresentation();
    PXScannerPresentation makePresentation();
    void addPresentationSubscriber(const QUuid &subscription, std::shared_ptr<PXPresentationProducer> producer);
    void removePresentationSubscriber(const QUuid &subscription);

    // Probe start-up and consumers.
    template<typename Sender, typename List>
    Consumer consume(const QUuid &id, Sender *sender, void (Sender::*signal)(const List &),
                     std::type_identity_t<std::function<void(const List &)>> handler);
    static void cancel(QList<Consumer> &consumers);
    void cancelConsumers();
    void startOnvifProbe(const QUuid &id);
    void startArpScan(const QUuid &id);
    void startBonjourBrowsing(const QUuid &id);
    void browse(const QString &type, const QUuid &id);
    void startSSDPDiscovery(const QUuid &id);
    void stopOtherBrowsers();
    void consumeOnvifMatches(const PXOnvifProbeMatchMap &matches);
    void consumeArpServices(const QList<PXArpService> &services);
    void consumeBrowserServices();
    void consumeServiceTypes(const PXDiscoveryServiceList &entries, const QUuid &id);
    void consumeSSDPDevices(const QList<PXSSDPDevice> &devices);

    const std::shared_ptr<PXScanProbes> m_probes;
    const Config m_config;
    const PXActorGatePtr m_gate;

    StatusByType m_statusByType;
    ItemsByType m_itemsByType;
    const KnownPortIndex *m_portNamesByNumber = nullptr;
    PXScannerPresentationBuilder m_presentationBuilder;
    QUuid m_presentationScanID;
    QTimer *m_presentationTimer = nullptr;
    QMap<QUuid, std::shared_ptr<PXPresentationProducer>> m_presentationSubscribers;
    QList<std::shared_ptr<const PXScannerRtspItem>> m_rtspItems;
    QList<std::shared_ptr<const PXScannerWebItem>> m_webItems;
    QSet<QString> m_knownAddresses;
    QSet<QString> m_portProbeAddresses;
    std::map<QString, std::unique_ptr<PXScanServiceBrowser>> m_otherBrowsers;
    // The resolved services per address, in browser order. Kept after the browsers stop, so the
    // detail screen can still ask for them; emptied when the next scan starts.
    QHash<QString, PXDiscoveryServiceList> m_otherServices;
    std::shared_ptr<PXTaskScheduler> m_portScheduler;
    std::unique_ptr<PXScanServiceBrowser> m_otherBrowser;
    std::unique_ptr<PXScanArpSweep> m_arpScanner;
    std::unique_ptr<PXScanSSDPDiscovery> m_ssdpDiscovery;
    std::unique_ptr<PXScanOnvifSubscription> m_onvifSubscription;
    QUuid m_currentScanID;
    QList<Consumer> m_scanTasks;
    // The consumers of the DNS-SD browsers, cancelled when the browsers stop.
    QList<Consumer> m_browserTasks;
    QTimer *m_observationTimer = nullptr;
    QUuid m_observationScanID;
    QHash<QString, std::shared_ptr<PXScanHostProbe>> m_serviceProbeTasks;
    bool m_observationWindowFinished = false;
    bool m_arpFinished = false;
    qint64 m_pendingServiceProbes = 0;
    bool m_isScanActive = false;
    bool m_scanIncomplete = false;
    // The ARP list handled last, so the sweep's final list is never missed.
    std::optional<QList<PXArpService>> m_lastArpList;
};
