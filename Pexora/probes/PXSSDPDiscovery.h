#pragma once

#include "Pexora/probes/PXSSDPDevice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QThread;
class QUdpSocket;

// Finds UPnP devices: sends SSDP M-SEARCH for all targets from every multicast interface over
// IPv4 and IPv6 at 0, 0.5 and 1.0 seconds, keeps one record per answering service (keyed by its
// unique service name), reads each record's description document once, and emits the whole
// sorted list after every change. Runs on its own thread "PXSSDPDiscovery.queue"; create it with
// create(), which also gives the deleter that stops that thread.
class PXSSDPDiscovery : public QObject
{
    Q_OBJECT

public:
    using Device = PXSSDPDevice;

    struct Deleter {
        void operator()(PXSSDPDiscovery *discovery) const;
    };
    using Pointer = std::unique_ptr<PXSSDPDiscovery, Deleter>;

    // Connect to devicesChanged and finished before calling start().
    static Pointer create();

    // Both only queue their work on the discovery's thread and return at once; any thread.
    void start();
    void stop();

    static constexpr quint16 port = 1900;
    static constexpr qint64 descriptionByteLimit = 262144;
    static constexpr double descriptionTimeout = 3.0;
    // Bounds on what answering devices can make this probe hold during one run.
    static constexpr int maxDevices = 512;
    static constexpr int maxHeaders = 100;

    // The pure steps, for tests and fuzzing.
    static QByteArray searchRequest(const QString &hostHeader);
    // The record an answer makes, without description fields; absent when the answer is dropped.
    static std::optional<Device> parseAnswer(const QByteArray &datagram, const QString &senderHost);
    static QMap<QString, QString> parseHeaders(const QString &text);
    // The description fields found: keys "friendlyname", "manufacturer", "modelname", "devicetype".
    static QMap<QString, QString> parseDescription(const QByteArray &document);
    // The stored record updated with the description fields that were found.
    static Device withDescription(Device device, const QMap<QString, QString> &fields);

Q_SIGNALS:
    // The complete current list, sorted by id, after every change (on the discovery's thread).
    void devicesChanged(const QList<PXSSDPDevice> &devices);
    // The stream has ended (after stop); nothing is emitted afterwards.
    void finished();

private:
    struct ProbeSocket {
        QUdpSocket *socket = nullptr;
        QString multicastAddress;
        QString hostHeader;
    };

    PXSSDPDiscovery();
    ~PXSSDPDiscovery() override;

    void startNow();
    void stopNow();
    void openSockets();
    void sendSearch(quint64 run);
    void readDatagrams(QUdpSocket *socket);
    void store(Device device);
    void requestDescription(const QUrl &location, const QString &id);
    void applyDescription(const QString &id, const QMap<QString, QString> &fields);
    void deliver();

    QThread *m_thread = nullptr;
    QList<ProbeSocket> m_sockets;
    QHash<QString, Device> m_devicesByID;
    QSet<QString> m_descriptionRequests;
    bool m_isStarted = false;
    bool m_streamFinished = false;
    quint64 m_run = 0; // tells the searches of one run from those of the next
};
