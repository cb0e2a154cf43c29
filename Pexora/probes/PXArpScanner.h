#pragma once

#include "Pexora/probes/PXArpService.h"
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXNeighbourTable.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// Finds the IPv4 hosts of the local subnets from the kernel's neighbour table. A sweep primes the
// table by sending one zero byte over UDP to the discard port of every candidate host, which makes
// the kernel resolve each live host's hardware address, and re-reads the table after every chunk
// of pokes. Every read emits the whole filtered, sorted list; in between, the kernel's neighbour
// notifications add each host as its entry resolves, and the whole list goes out again.
//
// The sweep runs on the object's own thread ("PXArpScanner.resultQueue"); start() and stop() may
// be called from any thread and return at once.
class PXArpScanner : public QObject
{
    Q_OBJECT

public:
    using Service = PXArpService;
    using Completion = std::function<void()>;
    using TableSource = std::function<std::optional<QList<PXNeighbourTable::Entry>>()>;

    struct Config {
        int perInterface = 1024;
        int total = 2048;
        int chunkSize = 64;        // pokes in flight at once
        int pokeMs = 250;          // how long each poke's socket stays open
        int closingPauseMs = 500;  // before the last read, for late replies
        quint16 pokePort = 9;      // discard
    };

    explicit PXArpScanner(QObject *parent = nullptr);
    explicit PXArpScanner(const Config &config, QObject *parent = nullptr);
    // Ends a running sweep without calling its completion.
    ~PXArpScanner() override;

    // Begins a sweep; refused (and `completion` dropped) while one runs. The completion is called
    // exactly once per accepted start, on the sweep's thread, when the sweep has ended, also after
    // a stop.
    void start(Completion completion = {});
    // Ends a running sweep early: the pokes in flight are cancelled and no further read follows.
    void stop();

    // The list of the last read.
    QList<Service> resultGood() const;
    bool isScanning() const { return m_scanning.load(); }

    // Tests replace the kernel's table; an empty function restores it.
    void setTableSource(TableSource source);

    // Whether a neighbour at `address` (host order) is a host at all: multicast, the limited
    // broadcast, and the network and broadcast address of any of `subnets` are not.
    static bool isHostAddress(quint32 address, const QList<PXLocalNetwork::IPv4Interface> &subnets);
    // One table read turned into the list: non-hosts dropped, one service per address (the later
    // entry wins), MACs upper-cased with their vendor, ascending by address.
    static QList<Service> servicesFromTable(const QList<PXNeighbourTable::Entry> &entries,
                                            const QList<PXLocalNetwork::IPv4Interface> &subnets);
    // The same, keyed by the numeric address.
    static QMap<quint32, Service> servicesByAddress(const QList<PXNeighbourTable::Entry> &entries,
                                                    const QList<PXLocalNetwork::IPv4Interface> &subnets);
    // Every IPv4 subnet this computer has an address in, whatever the interface.
    static QList<PXLocalNetwork::IPv4Interface> attachedSubnets();

Q_SIGNALS:
    // The whole list after every read and after neighbour news; the first after a start is empty.
    void servicesChanged(const QList<PXArpService> &services);
    // After the completion of an accepted start.
    void finished();

private:
    class Sweep;
    friend class Sweep;

    void publish(const QList<Service> &services);

    const Config m_config;
    std::unique_ptr<QThread> m_thread;
    Sweep *m_sweep = nullptr; // lives on m_thread, deleted there when it finishes

    mutable QMutex m_resultLock; // guards m_resultGood and m_tableSource
    QList<Service> m_resultGood;
    TableSource m_tableSource;

    std::atomic<bool> m_scanning{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_released{false}; // set by the destructor: no completion may follow
};
