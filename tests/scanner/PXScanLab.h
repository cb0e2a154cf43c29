#pragma once

#include "PXTestLab.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The lab of whole-scan tests: a gateway that forwards nothing, an RTSP server with video
// (GStreamer, 10.77.0.10), a camera-like web page (nginx, .11), a camera announced over DNS-SD
// (python-zeroconf, .12), a UPnP media server (minidlna, .13), an ONVIF camera (.14), plain hosts
// (.15, .16), one with a camera maker's MAC (.17) and a spare host (.18). The caller's own
// namespace joins as 10.77.0.1 with a system bus and Avahi daemon of its own, so it must run
// with a private /run (tests/probes/private-run).
class PXScanLab
{
public:
    PXScanLab();
    ~PXScanLab();
    PXScanLab(const PXScanLab &) = delete;
    PXScanLab &operator=(const PXScanLab &) = delete;

    // Why the lab can't run here (no private /run, not isolated), or empty.
    static QString unavailableReason();

    // Builds the hosts and starts every peer; false with errorString() set on failure.
    bool setUp();
    QString errorString() const { return m_error; }

    PXTestLab &lab() { return *m_lab; }
    QString nginxDir() const { return m_nginxDir; }
    QString gstreamerLog() const { return m_gstLog; }
    // The spare host, with no peer of its own.
    const PXTestLab::Host &spareHost() const { return *m_spare; }

    // Empties the neighbour table, so that a scan starts cold.
    static bool flushNeighbours();

    static bool writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    // Lines of the file that contain `needle`.
    static int countLines(const QString &path, const QByteArray &needle);

private:
    std::optional<PXTestLab::Host> host(const QString &name, const QString &octet, const QString &mac = QString());
    bool startBusAndAvahi();
    bool startNginx(const PXTestLab::Host &h);
    bool startMinidlna(const PXTestLab::Host &h);
    bool fail(const QString &what);

    std::unique_ptr<PXTestLab> m_lab;
    QString m_error;
    QString m_nginxDir;
    QString m_gstLog;
    std::optional<PXTestLab::Host> m_spare;
    qint64 m_bus = 0;
    qint64 m_avahi = 0;
};
