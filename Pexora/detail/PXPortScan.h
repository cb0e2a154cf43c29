#pragma once

#include "Pexora/detail/OpenPort.h"
#include "Pexora/probes/PXPortScanner.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PXScannerDelegate;

// The open TCP ports of the device on the detail screen, and the two scans that find them: the
// quick probe of a fixed list of usual ports, which replaces the list, and the extended scan of
// every other port of the known-port table, which adds to it. A scan keeps a sliding window of
// probes in flight, as wide as the scan policy allows, names each open port through the scanner
// and publishes the list once, sorted, when it ends.
//
// Lives on the main thread. Everything a scan starts is bound to this object: destroying it stops
// every probe at once and nothing it started calls back afterwards.
class PXPortScan : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<PXPortScanner::Handle(const QString &host, quint16 port,
                                                      std::chrono::milliseconds timeout, QObject *context,
                                                      PXPortScanner::Completion completion)>;
    using Budget = std::function<QFuture<int>()>;
    using AddressSource = std::function<std::optional<QString>()>;

    struct Config {
        Budget budget; // empty: PXScanPolicy::concurrencyBudget
        Probe probe;   // empty: PXPortScanner::probePort; must never complete inside the call
        std::chrono::milliseconds quickTimeout{800};
        std::chrono::milliseconds extendedTimeout{400};
    };

    // `address` is asked when a scan starts: the device's address, or none. `delegate` names the
    // ports; it may be null (every port is then unnamed) and must outlive this object.
    PXPortScan(PXScannerDelegate *delegate, AddressSource address, QObject *parent = nullptr);
    PXPortScan(PXScannerDelegate *delegate, AddressSource address, Config config, QObject *parent = nullptr);
    ~PXPortScan() override;

    // The 34 ports of the quick probe, in the order their probes start.
    static const QList<int> &quickProbePorts();
    // Every port the known-port table covers, less the quick ports, ascending.
    static QList<int> extendedProbePorts();
    // Progress is published once every this many answers (and with the last).
    static int progressStride(qsizetype portCount);
    // The list after a scan: the new records alone when `resetList`, else added to `current`;
    // one record per port (a listed port keeps its record), ascending.
    static OpenPortList merge(const OpenPortList &current, const OpenPortList &found, bool resetList);

    const OpenPortList &openPorts() const { return m_openPorts; }
    // A scan is running, or the first quick probe has not ended yet.
    bool isLoading() const { return m_isLoading; }
    // Answered ports of the running scan divided by its ports, 0...1.
    double portsChecked() const { return m_portsChecked; }
    // An extended scan ran to its end without being cancelled.
    bool hasRunExtendedPortScan() const { return m_hasRunExtendedPortScan; }
    bool isQuickProbeRunning() const;
    bool isExtendedScanRunning() const;

    // The quick probe, replacing the list. `done` runs once when it ends, cancelled or not.
    void runQuickProbe(std::function<void()> done = {});
    void cancelQuickProbe();
    // The "Run Extended Scan" action: cancels a running extended scan and starts a new one.
    void startExtendedScan();
    void cancelExtendedScan();
    // The device's address changed: an extended scan of the old one no longer counts.
    void forgetExtendedScan();
    // A quick probe is on its way (its task is still looking up services): show it as loading.
    void markLoading() { setLoading(true); }

Q_SIGNALS:
    void openPortsChanged();
    void loadingChanged(bool loading);
    void portsCheckedChanged(double fraction);
    void hasRunExtendedPortScanChanged(bool done);

private:
    struct Run;

    std::shared_ptr<Run> makeRun(const QList<int> &ports, bool resetList, std::function<void(bool cancelled)> done);
    void probePorts(const std::shared_ptr<Run> &run);
    void startProbing(const std::shared_ptr<Run> &run, int window);
    void launch(const std::shared_ptr<Run> &run);
    void probeAnswered(const std::shared_ptr<Run> &run, qsizetype index, int port, bool open);
    void recordAnswer(const std::shared_ptr<Run> &run, int port, bool open);
    void nameFound(const std::shared_ptr<Run> &run);
    void publish(const std::shared_ptr<Run> &run);
    void cancel(const std::shared_ptr<Run> &run);
    void end(const std::shared_ptr<Run> &run, bool cancelled);

    void setOpenPorts(const OpenPortList &ports);
    void setLoading(bool loading);
    void setPortsChecked(double fraction);
    void setHasRunExtendedPortScan(bool done);

    PXScannerDelegate *const m_delegate;
    const AddressSource m_address;
    const Config m_config;

    OpenPortList m_openPorts;
    bool m_isLoading = true;
    double m_portsChecked = 0;
    bool m_hasRunExtendedPortScan = false;
    std::shared_ptr<Run> m_quickRun;
    std::shared_ptr<Run> m_extendedRun;
};
