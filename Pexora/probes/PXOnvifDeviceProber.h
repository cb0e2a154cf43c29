#pragma once

#include "Pexora/probes/DataLoaderResult.h"
#include "Pexora/probes/PXOnvifDeviceInformation.h"
#include "Pexora/probes/PXOnvifMatchStream.h"
#include "Pexora/probes/PXOnvifProbeMatch.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PXReachability;
class PXTimer;
class QUdpSocket;

// Finds ONVIF cameras with WS-Discovery: while started it multicasts both Probe dialects on
// every multicast interface and family (a burst of three waves, then one every ten seconds),
// reads the ProbeMatches replies of local senders into records keyed by endpoint address, asks
// each camera once for its device information, and yields the whole map into its stream after
// every change. Probing waits for a default route.
//
// The object lives on its own thread; start(), stop(), resetMatches() and stateStream() may be
// called from any thread. Everything else happens on that thread, so looking a record up,
// merging a reply into it and storing it is one step that nothing can fall between.
class PXOnvifDeviceProber : public QObject
{
    Q_OBJECT

public:
    using Match = PXOnvifProbeMatch;
    using Matches = PXOnvifProbeMatchMap;
    using DeviceInformation = PXOnvifDeviceInformation;

    struct Config {
        quint16 port = 3702;
        QString ipv4Address = QStringLiteral("239.255.255.250");
        QString ipv6Address = QStringLiteral("FF02::C");
        int burstWaves = 3;
        double waveInterval = 10.0; // seconds between the repeating waves
        double waveSpacing = 0.4;   // seconds between the waves of a burst
        double waveJitter = 0.15;   // random extra delay of each wave, up to this
        double dialectGap = 0.15;   // the 1.1 Probe follows the 2005 one by this
        double resumeDelay = 3.0;   // first burst after the network became reachable
        // More records than any network holds cameras; a flood of invented endpoints stops here.
        int maxMatches = 256;
        qint64 deviceInformationMaxBytes = 131072;
        double deviceInformationTimeout = 3.0; // seconds
    };

    struct Deleter {
        void operator()(PXOnvifDeviceProber *prober) const;
    };
    using Handle = std::unique_ptr<PXOnvifDeviceProber, Deleter>;

    // The process-wide prober, made on first use and kept for the life of the process.
    static PXOnvifDeviceProber &shared();
    // A prober of its own on a thread of its own (tests and tools); the handle stops it, quits
    // and waits for the thread.
    static Handle create();
    static Handle create(const Config &config);

    // The name under which each new or changed record is announced (see devicesChanged).
    static QString devicesChangedNotification() { return QStringLiteral("PXOnvifDeviceProberDevicesChangedNotification"); }

    // The current subscription while it is open, else a new one. Deliveries go only into the
    // current subscription; stop() does not end it.
    std::shared_ptr<PXOnvifMatchStream> stateStream();

    void start();
    void stop();
    bool isStarted() const { return m_started.load(); }

    // Forgets every record and every device-information request, synchronously on the prober's
    // queue; delivers nothing. The scanner calls it before each start.
    void resetMatches();
    // The current records, read synchronously on the prober's queue.
    Matches matches();

    // The GetDeviceInformation request and the reading of its answer.
    static QByteArray deviceInformationRequestBody();
    static QByteArray deviceInformationContentType();
    // An absent result is a request the fetcher refused.
    static std::optional<DeviceInformation> readDeviceInformation(const std::optional<DataLoaderResult> &result);
    // The trimmed text of the first element named `name` (any prefix, any case), at most 500
    // characters; absent when the document does not parse or holds no such non-empty element.
    static std::optional<QString> extractTag(const QString &name, const QByteArray &document);

Q_SIGNALS:
    // A record was added or changed by a reply (not by device information). Emitted on the
    // prober's thread after the map was stored.
    void devicesChanged(const PXOnvifProbeMatch &match);

private:
    struct ProbeSocket {
        QPointer<QUdpSocket> socket;
        QString multicastAddress;
        QString interfaceName;
    };

    explicit PXOnvifDeviceProber(const Config &config);
    ~PXOnvifDeviceProber() override;

    template<typename F>
    void onQueueSync(F &&f);

    void startOnQueue();
    void stopOnQueue();
    void startProbing();
    void reachabilityChanged(bool reachable);
    void resumeProbing();
    void openSockets();
    void closeSockets();
    void sendProbes(int waves);
    void sendWave();
    void sendDatagram(const ProbeSocket &probeSocket, const QByteArray &bytes, int tag);
    void readDatagrams(QUdpSocket *socket);
    void handleDatagram(const QByteArray &datagram, const QHostAddress &sender);
    void handleMatches(const QList<Match> &records);
    void storeAndAnnounce(const Match &record);
    void requestDeviceInformation(const Match &record);
    void fetchDeviceInformation(const QUrl &url, const QString &address);
    void emptyMatches();
    void deliver();

    const Config m_config;
    std::atomic<bool> m_started{false};
    bool m_reachable = false;
    bool m_reachabilityReported = false; // some monitor has reported since the prober was made
    QList<ProbeSocket> m_sockets;
    Matches m_matches;
    QSet<QString> m_deviceInformationRequests;
    std::unique_ptr<PXTimer> m_timer;
    QPointer<PXReachability> m_reachability;

    std::mutex m_streamMutex; // guards m_continuation, which any thread's stateStream() replaces
    std::weak_ptr<PXOnvifMatchStream> m_continuation;
};
