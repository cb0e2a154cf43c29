/*
 * Builds a throwaway network of peer hosts for whole-scan tests and tears down its system bus and
 * Avahi daemon afterwards. setUp adds each host to a PXTestLab with addresses derived from one
 * octet, routes the caller's namespace through a gateway that does not forward, starts a server
 * process on each peer host, then starts the caller's own system bus and Avahi. It waits for the
 * peers' TCP ports and flushes the neighbour table. Any failing step stops setUp at once and
 * leaves its reason in m_error. The static file helpers let tests read the logs that the peers
 * write.
 */
#include "PXScanLab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// A single service advertisement for the DNS-SD peer. setUp writes it to dnssd.json and passes
// that path to dnssd_peer.py. Its IPv4 address is the one host() gives the "dnssd" host with octet
// 12.
const char dnssdSpec[] = R"([
 {"name": "Porch", "type": "_axis-video._tcp.local.", "port": 80, "server": "porch-cam.local.",
  "addresses": ["10.77.0.12", "fd77::12"], "txt": {"model": "PX Porch"}}
])";

// nginx serves this page as index.html on both of its ports.
const char cameraPage[] = "<html><head><title>IP Camera Login</title></head><body>Live view</body></html>\n";

} // namespace

PXScanLab::PXScanLab() = default;

// m_lab is null when setUp was never called. A zero id means that service was never started. Avahi
// is stopped before the bus, the reverse of the order in which startBusAndAvahi starts them.
PXScanLab::~PXScanLab()
{
    if (!m_lab)
        return;
    if (m_avahi)
        m_lab->stop(m_avahi);
    if (m_bus)
        m_lab->stop(m_bus);
}

QString PXScanLab::unavailableReason()
{
    // A live system bus socket under /run means the caller shares the machine's /run, where a bus
    // and Avahi of the lab's own could not be placed.
    if (qgetenv("PX_PRIVATE_RUN") != "1")
        return QStringLiteral("needs a /run of its own: run under tests/probes/private-run");
    QString why;
    if (!PXTestLab::isIsolatedNamespace(&why))
        return why;
    if (QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")))
        return QStringLiteral("/run is not private");
    return QString();
}

// Returns false so that callers can write `return fail(...)`. A later failure overwrites the
// reason.
bool PXScanLab::fail(const QString &what)
{
    m_error = what;
    return false;
}

std::optional<PXTestLab::Host> PXScanLab::host(const QString &name, const QString &octet, const QString &mac)
{
    // A copy: the lab's list of hosts moves as it grows.
    const PXTestLab::Host *h = m_lab->addHost(
        {name, QStringLiteral("10.77.0.%1/24").arg(octet),
         mac.isEmpty() ? QStringLiteral("02:50:58:00:00:%1").arg(octet.toInt(), 2, 10, QLatin1Char('0')) : mac,
         QStringLiteral("fd77::%1/64").arg(octet)});
    return h ? std::optional<PXTestLab::Host>(*h) : std::nullopt;
}

bool PXScanLab::setUp()
{
    // The caller's own namespace takes .1. The peer hosts below start at .2.
    m_lab = std::make_unique<PXTestLab>();
    if (!m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"), QStringLiteral("fd77::1/64")))
        return fail(m_lab->errorString());
    const std::optional<PXTestLab::Host> gateway = host(QStringLiteral("gateway"), QStringLiteral("2"));
    const std::optional<PXTestLab::Host> rtsp = host(QStringLiteral("rtsp"), QStringLiteral("10"));
    const std::optional<PXTestLab::Host> web = host(QStringLiteral("web"), QStringLiteral("11"));
    const std::optional<PXTestLab::Host> dnssd = host(QStringLiteral("dnssd"), QStringLiteral("12"));
    const std::optional<PXTestLab::Host> upnp = host(QStringLiteral("upnp"), QStringLiteral("13"));
    const std::optional<PXTestLab::Host> onvif = host(QStringLiteral("onvif"), QStringLiteral("14"));
    // && short-circuits, so if plain1 fails then plain2 and vendor are never added. The single
    // check below still reports the failure.
    const bool plain = host(QStringLiteral("plain1"), QStringLiteral("15")) && host(QStringLiteral("plain2"), QStringLiteral("16"))
        && host(QStringLiteral("vendor"), QStringLiteral("17"), QStringLiteral("04:03:12:00:00:17"));
    // The spare host is kept in a member because spareHost() hands it out later.
    m_spare = host(QStringLiteral("once"), QStringLiteral("18"));
    if (!gateway || !rtsp || !web || !dnssd || !upnp || !onvif || !plain || !m_spare)
        return fail(QStringLiteral("hosts: ") + m_lab->errorString());
    // The ONVIF prober waits for a default route; this one leads to a host that forwards nothing.
    if (m_lab->runInHost(*gateway, {QStringLiteral("sysctl"), QStringLiteral("-qw"), QStringLiteral("net.ipv4.ip_forward=0")}) != 0
        || !m_lab->setDefaultRoute(gateway->ipv4))
        return fail(QStringLiteral("default route: ") + m_lab->errorString());

    const QString dir = m_lab->workDir();
    // Kept for gstreamerLog(). GST_DEBUG sends the server's rtspclient messages into this log,
    // which tests can count with countLines.
    m_gstLog = dir + QStringLiteral("/gst.log");
    if (!m_lab->start(*rtsp,
                      {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/rtsp_gst_server.py"),
                       QStringLiteral("554"), QStringLiteral("9001"), QStringLiteral("9002")},
                      m_gstLog, {QStringLiteral("GST_DEBUG=rtspclient:4"), QStringLiteral("GST_DEBUG_NO_COLOR=1")}))
        return fail(QStringLiteral("RTSP server"));
    // startNginx already waits for port 80, so the TCP checks below leave it out.
    if (!startNginx(*web))
        return fail(QStringLiteral("nginx"));
    if (!writeFile(dir + QStringLiteral("/dnssd.json"), dnssdSpec)
        || !m_lab->start(*dnssd,
                         {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/dnssd_peer.py"),
                          QStringLiteral("advertise"), dir + QStringLiteral("/dnssd.json")},
                         dir + QStringLiteral("/dnssd.log")))
        return fail(QStringLiteral("DNS-SD peer"));
    if (!startMinidlna(*upnp))
        return fail(QStringLiteral("minidlna"));
    if (!m_lab->start(*onvif,
                      {PXTestLab::python(), QStringLiteral(PX_SOURCE_DIR "/tests/probes/onvif/onvif_responder.py"),
                       QStringLiteral("--ipv4"), onvif->ipv4, QStringLiteral("--http-port"), QStringLiteral("2020"),
                       QStringLiteral("--log"), dir + QStringLiteral("/onvif.log")},
                      dir + QStringLiteral("/onvif.out")))
        return fail(QStringLiteral("ONVIF responder"));
    if (!startBusAndAvahi())
        return fail(QStringLiteral("system bus and Avahi"));
    // The RTSP server gets 15 s to listen, while the ONVIF and UPnP ports use waitForTcp's default
    // wait.
    if (!m_lab->waitForTcp(rtsp->ipv4, 554, 15000) || !m_lab->waitForTcp(onvif->ipv4, 2020)
        || !m_lab->waitForTcp(upnp->ipv4, 8200))
        return fail(QStringLiteral("peers never listened"));
    // Peers settle: the zeroconf announcement, minidlna's SSDP socket.
    QTest::qWait(1500);
    // fail returns false, so a failed flush makes setUp return false with its reason set.
    return flushNeighbours() || fail(QStringLiteral("ip neigh flush"));
}

bool PXScanLab::flushNeighbours()
{
    // Returns true only when the command exits with 0.
    return PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")}) == 0;
}

bool PXScanLab::startBusAndAvahi()
{
    m_bus = m_lab->startSystemBus();
    // Avahi is started only when the bus came up. A zero id stands for "not started", both here
    // and in the destructor.
    m_avahi = m_bus ? m_lab->startAvahi(QStringLiteral("pxscanlab")) : 0;
    return m_avahi != 0;
}

bool PXScanLab::startNginx(const PXTestLab::Host &h)
{
    // Every path nginx writes to (pid, logs, temporary bodies) points inside this directory.
    m_nginxDir = m_lab->workDir() + QStringLiteral("/nginx");
    QDir().mkpath(m_nginxDir + QStringLiteral("/tmp"));
    QDir().mkpath(m_nginxDir + QStringLiteral("/www"));
    if (!writeFile(m_nginxDir + QStringLiteral("/www/index.html"), cameraPage))
        return false;
    // %1 is the nginx directory and %2 is the host's IPv4 address. Both ports serve the same www
    // root but log to separate access files, so a test can count the requests that reached each
    // port.
    const QString conf = QStringLiteral(
                             "user root;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                             "events { worker_connections 64; }\n"
                             "http {\n"
                             "  client_body_temp_path %1/tmp/body;\n  proxy_temp_path %1/tmp/proxy;\n"
                             "  fastcgi_temp_path %1/tmp/fastcgi;\n  uwsgi_temp_path %1/tmp/uwsgi;\n"
                             "  scgi_temp_path %1/tmp/scgi;\n  default_type text/html;\n"
                             "  server { listen %2:80; root %1/www; access_log %1/access80.log; }\n"
                             "  server { listen %2:8080; root %1/www; access_log %1/access8080.log; }\n"
                             "}\n")
                             .arg(m_nginxDir, h.ipv4);
    if (!writeFile(m_nginxDir + QStringLiteral("/nginx.conf"), conf.toUtf8()))
        return false;
    // "daemon off;" keeps nginx in the foreground as the process the lab started. The result is
    // true only once port 80 accepts connections.
    return m_lab->start(h,
                        {QStringLiteral("nginx"), QStringLiteral("-p"), m_nginxDir, QStringLiteral("-e"),
                         m_nginxDir + QStringLiteral("/error.log"), QStringLiteral("-c"),
                         m_nginxDir + QStringLiteral("/nginx.conf"), QStringLiteral("-g"), QStringLiteral("daemon off;")},
                        m_nginxDir + QStringLiteral("/stdout.log"))
        && m_lab->waitForTcp(h.ipv4, 80);
}

bool PXScanLab::startMinidlna(const PXTestLab::Host &h)
{
    const QString dir = m_lab->workDir() + QStringLiteral("/minidlna");
    QDir().mkpath(dir + QStringLiteral("/media"));
    QDir().mkpath(dir + QStringLiteral("/db"));
    // Port 8200 is the port that setUp waits on for the UPnP host.
    const QString conf = QStringLiteral("media_dir=%1/media\ndb_dir=%1/db\nlog_dir=%1\nport=8200\n"
                                        "network_interface=eth0\nfriendly_name=Lab Media\ninotify=no\n")
                             .arg(dir);
    if (!writeFile(dir + QStringLiteral("/minidlna.conf"), conf.toUtf8()))
        return false;
    // A nonzero value from start means the process was launched. setUp waits for its port
    // separately.
    return m_lab->start(h,
                        {QStringLiteral("minidlnad"), QStringLiteral("-f"), dir + QStringLiteral("/minidlna.conf"),
                         QStringLiteral("-P"), dir + QStringLiteral("/minidlna.pid"), QStringLiteral("-S")},
                        dir + QStringLiteral("/stdout.log"))
        != 0;
}

bool PXScanLab::writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // WriteOnly truncates an existing file. The result is true only if the file opened and every
    // byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray PXScanLab::readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int PXScanLab::countLines(const QString &path, const QByteArray &needle)
{
    int n = 0;
    // A missing file gives one empty line, so any non-empty needle counts 0. A trailing newline
    // adds an empty last element, which only an empty needle would match.
    for (const QByteArray &line : readFile(path).split('\n')) {
        if (line.contains(needle))
            ++n;
    }
    return n;
}
