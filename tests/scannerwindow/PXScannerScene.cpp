/*
 * Assembles the scripted network for the scanner window tests and the screenshot tool. Each probe
 * kind answers after a fixed delay: two ARP neighbour lists (the second one larger), one ONVIF
 * match, RTSP and web replies for each host, and one SSDP media renderer. The anonymous helpers
 * fill in the fixed fields of each reply, so script() reads as a list of addresses and answers.
 * config() pairs this network with a caller-chosen observation window.
 */
#include "PXScannerScene.h"

#include <QUrl>

using namespace std::chrono_literals;

namespace {

// The vendor is left unset unless a non-empty one is given, so hosts without a vendor carry none
// rather than an empty string.
PXArpService neighbour(const QString &address, const QString &mac, const QString &vendor = QString())
{
    PXArpService s{address, mac, std::nullopt};
    if (!vendor.isEmpty())
        s.vendor = vendor;
    return s;
}

PXRtspProbeResult rtsp(const QString &address, quint16 port, bool video, const QString &server)
{
    PXRtspProbeResult r;
    r.address = address;
    r.port = port;
    r.statusCode = 200;
    r.hasVideo = video;
    if (!server.isEmpty())
        r.headers.insert(QStringLiteral("server"), server);
    return r;
}

// The page URL is the host root over HTTP. cameraTerms holds the words the page is reported to
// contain, and may be empty, as it is for the router.
PXWebFingerprintResult page(const QString &address, const QString &title, const QStringList &cameraTerms)
{
    PXWebFingerprintResult w;
    w.response.url = QUrl(QStringLiteral("http://%1/").arg(address));
    w.response.statusCode = 200;
    w.title = title;
    w.cameraTerms = cameraTerms;
    return w;
}

} // namespace

namespace PXScannerScene {

PXScriptedScanProbes::Script script()
{
    PXScriptedScanProbes::Script s;
    s.arpLists = {
        {150ms,
         {neighbour(QStringLiteral("10.77.0.1"), QStringLiteral("3C:84:6A:10:20:01"), QStringLiteral("Northgate Networks")),
          neighbour(QStringLiteral("10.77.0.10"), QStringLiteral("44:19:B6:2A:7C:10")),
          neighbour(QStringLiteral("10.77.0.11"), QStringLiteral("9C:8E:CD:04:11:5E")),
          neighbour(QStringLiteral("10.77.0.24"), QStringLiteral("F0:18:98:3B:44:24"), QStringLiteral("Orchard Devices Inc.")),
          neighbour(QStringLiteral("10.77.0.31"), QStringLiteral("B8:27:EB:61:02:31"))}},
        {450ms,
         {neighbour(QStringLiteral("10.77.0.1"), QStringLiteral("3C:84:6A:10:20:01"), QStringLiteral("Northgate Networks")),
          neighbour(QStringLiteral("10.77.0.10"), QStringLiteral("44:19:B6:2A:7C:10")),
          neighbour(QStringLiteral("10.77.0.11"), QStringLiteral("9C:8E:CD:04:11:5E")),
          neighbour(QStringLiteral("10.77.0.17"), QStringLiteral("D8:3A:DD:7E:90:17")),
          neighbour(QStringLiteral("10.77.0.24"), QStringLiteral("F0:18:98:3B:44:24"), QStringLiteral("Orchard Devices Inc.")),
          neighbour(QStringLiteral("10.77.0.31"), QStringLiteral("B8:27:EB:61:02:31")),
          neighbour(QStringLiteral("10.77.0.42"), QStringLiteral("00:17:88:A1:B2:42"), QStringLiteral("Lumen Home Lighting"))}},
    };
    // ARP is marked finished at 600ms, after its second list has been delivered.
    s.arpFinishedAt = 600ms;

    PXOnvifProbeMatch cam;
    cam.address = QStringLiteral("urn:uuid:4f1e2a10-0000-4000-8000-0a4d0000000a");
    cam.xaddrs = QList<QUrl>{QUrl(QStringLiteral("http://10.77.0.10:80/onvif/device_service"))};
    cam.types = {QStringLiteral("dn:NetworkVideoTransmitter")};
    cam.scopes = {QStringLiteral("onvif://www.onvif.org/name/Hallway%20Camera"),
                  QStringLiteral("onvif://www.onvif.org/hardware/VX-D2")};
    cam.deviceName = QStringLiteral("Hallway Camera");
    cam.hardware = QStringLiteral("VX-D2");
    cam.manufacturer = QStringLiteral("Vantix");
    cam.model = QStringLiteral("VX-D2");
    s.onvifMaps = {{250ms, {{*cam.address, cam}}}};

    s.hosts.insert(QStringLiteral("10.77.0.10"), {80ms, {rtsp(QStringLiteral("10.77.0.10"), 554, true, QStringLiteral("Vantix Streaming"))},
                                                  {page(QStringLiteral("10.77.0.10"), QStringLiteral("Network Camera Login"), {QStringLiteral("camera")})},
                                                  false});
    s.hosts.insert(QStringLiteral("10.77.0.11"), {120ms, {rtsp(QStringLiteral("10.77.0.11"), 8554, false, QString())}, {}, false});
    s.hosts.insert(QStringLiteral("10.77.0.17"), {90ms, {}, {page(QStringLiteral("10.77.0.17"), QStringLiteral("Baby Monitor Setup"), {QStringLiteral("monitor")})}, false});
    s.hosts.insert(QStringLiteral("10.77.0.1"), {60ms, {}, {page(QStringLiteral("10.77.0.1"), QStringLiteral("Router Administration"), {})}, false});

    PXSSDPDevice tv;
    tv.id = QStringLiteral("uuid:7d1c0e77-1000-4a1b-9e31-0a4d0000001f::urn:schemas-upnp-org:device:MediaRenderer:1");
    tv.address = QStringLiteral("10.77.0.31");
    tv.location = QUrl(QStringLiteral("http://10.77.0.31:9197/dmr"));
    tv.searchTarget = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1");
    tv.server = QStringLiteral("Linux/5.4 UPnP/1.0 Lumina-DMR/2.1");
    tv.uniqueServiceName = tv.id;
    tv.friendlyName = QStringLiteral("Living Room TV");
    tv.manufacturer = QStringLiteral("Lumina");
    tv.modelName = QStringLiteral("LX-55 Smart TV");
    tv.deviceType = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1");
    s.ssdpLists = {{300ms, {tv}}};
    return s;
}

// Only the observation window varies with the caller; the presentation delay is fixed at 60ms.
PXScanner::Config config(std::chrono::milliseconds observation)
{
    PXScanner::Config c;
    c.observationWindow = observation;
    c.presentationDelay = 60ms;
    return c;
}

} // namespace PXScannerScene
