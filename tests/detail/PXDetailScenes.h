/*
 * Builds what a detail-screen test needs for one camera: a device record joining an ONVIF item and
 * an ARP item, discovery services stored on a PXFakeScannerDelegate, and a
 * PXScannerDetailModel::Config. cameraConfig combines fakeProbe, readyBudget and fakeLoader, and
 * the probe and loader complete only through QTimer::singleShot. Callers must therefore run the
 * event loop and keep the context object alive for any answer to arrive.
 */
#pragma once

#include "Pexora/detail/PXScannerDetailModel.h"
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/probes/DataLoader.h"

#include "PXDetailTestItem.h"
#include "PXFakeScannerDelegate.h"

#include <QDateTime>
#include <QSet>
#include <QTimer>

#include <memory>

// A camera as a scan finds it, with everything the detail screen can show, and the fakes that
// answer for the network: services, open ports and web pages, each after a short delay.
namespace PXDetailScenes {

// seen defaults to the time of each call and is passed on to the PXDeviceRecord.
inline PXScannerItemPtr cameraRecord(const QDateTime &seen = QDateTime::currentDateTime())
{
    // Both items share the IPv4 and hardware addresses, while only the ONVIF item carries name,
    // vendor, host, verdict and evidence.
    const PXScannerItemPtr onvif =
        detailItem(QStringLiteral("onvif:urn:uuid:4f1c"), PXScannerItemType::onvif)
            .name(QStringLiteral("Hallway Camera"))
            .addrs({QStringLiteral("192.168.1.20"), QStringLiteral("fd00::1c:20")})
            .mac(QStringLiteral("3C:EF:8C:12:9A:41"))
            .vendor(QStringLiteral("Lumeo Vision Technology"))
            .host(QStringLiteral("ipc-hallway.local"))
            .verdict(PXDeviceClassification::confirmedCamera, 96)
            .evidence({
                {QStringLiteral("ONVIF"), QStringLiteral("Answered a WS-Discovery probe as a NetworkVideoTransmitter."),
                 PXDeviceEvidence::Strength::strong},
                {QStringLiteral("RTSP"), QStringLiteral("Streams on rtsp://192.168.1.20:554/stream1 (H.264)."),
                 PXDeviceEvidence::Strength::strong},
                {QStringLiteral("Web title"), QStringLiteral("\"IP Camera Login\" on port 80."),
                 PXDeviceEvidence::Strength::moderate},
                {QStringLiteral("Vendor"), QStringLiteral("Hardware address registered to Lumeo Vision Technology."),
                 PXDeviceEvidence::Strength::informational},
            });
    const PXScannerItemPtr arp = detailItem(QStringLiteral("arp:192.168.1.20"), PXScannerItemType::arp)
                                     .name(QStringLiteral("192.168.1.20"))
                                     .addrs({QStringLiteral("192.168.1.20")})
                                     .mac(QStringLiteral("3C:EF:8C:12:9A:41"));
    // The record receives both items in this order, ONVIF first.
    return std::make_shared<PXDeviceRecord>(PXScannerItemList{onvif, arp}, seen);
}

inline PXDiscoveryServiceInfoPtr service(const QString &name, const QString &type, const QString &host, quint16 port,
                                         const QStringList &addrs, quint32 interfaceIndex = 2)
{
    // Every service is in the local. domain and on interface index 2 unless another index is
    // given.
    auto info = std::make_shared<PXDiscoveryServiceInfo>(name, type, QStringLiteral("local."), interfaceIndex);
    // Only a non-empty host or a nonzero port marks the service resolved; service(n, t, {}, 0,
    // addrs) stays unresolved and only carries addresses.
    if (!host.isEmpty() || port != 0)
        info->setResolved(host, port, {});
    for (const QString &a : addrs)
        info->addAddress(a);
    return info;
}

inline void addCameraServices(PXFakeScannerDelegate &delegate)
{
    const QStringList addrs{QStringLiteral("192.168.1.20"), QStringLiteral("fd00::1c:20")};
    // All three services are stored under the IPv4 address alone: RTSP on 554, and ONVIF and HTTP
    // both on 80.
    delegate.servicesByAddress.insert(
        QStringLiteral("192.168.1.20"),
        {service(QStringLiteral("Hallway Camera"), QStringLiteral("_rtsp._tcp."), QStringLiteral("ipc-hallway.local."),
                 554, addrs),
         service(QStringLiteral("Hallway Camera"), QStringLiteral("_onvif._tcp."),
                 QStringLiteral("ipc-hallway.local."), 80, addrs),
         service(QStringLiteral("IPC Web Console"), QStringLiteral("_http._tcp."), QStringLiteral("ipc-hallway.local."),
                 80, {QStringLiteral("192.168.1.20")})});
}

// Open ports answer at once, the others a little later, all from the event loop.
inline PXPortScan::Probe fakeProbe(QSet<int> open, int delayMs = 20)
{
    // Host and timeout are ignored; the result depends only on whether port is in open.
    return [open, delayMs](const QString &, quint16 port, std::chrono::milliseconds, QObject *context,
                           PXPortScanner::Completion completion) {
        // Open ports complete after half the delay, e.g. 10 ms for the default 20, and closed ones
        // after the full 20 ms. Tying the timer to context drops the completion if context is
        // destroyed first.
        QTimer::singleShot(open.contains(port) ? delayMs / 2 : delayMs, context,
                           [completion, isOpen = open.contains(port)] { completion(isOpen); });
        // A default-constructed Handle is returned; the result arrives only through the timer.
        return PXPortScanner::Handle();
    };
}

inline PXPortScan::Budget readyBudget(int window = 60)
{
    // The future is already finished with window, 60 by default, so nothing waits on it.
    return [window] { return QtFuture::makeReadyFuture(window); };
}

inline DataLoader::Result cameraPage(const QUrl &url)
{
    DataLoader::Result r;
    r.url = url;
    // https gets a 401 page with an untrusted certificate and TLS names; every other scheme gets a
    // 200 login page.
    if (url.scheme() == QLatin1String("https")) {
        r.statusCode = 401;
        r.headers = {{QStringLiteral("server"), QStringLiteral("Boa/0.94.14rc21")},
                     {QStringLiteral("content-type"), QStringLiteral("text/html; charset=utf-8")}};
        r.data = QByteArrayLiteral("<html><body><h1>401 Unauthorized</h1></body></html>\n");
        r.tlsCommonName = QStringLiteral("IPC-HX2231");
        r.tlsSubject = QStringLiteral("CN=IPC-HX2231, O=Lumeo Vision, C=CN");
        r.certificateTrusted = false;
        return r;
    }
    r.statusCode = 200;
    r.headers = {{QStringLiteral("server"), QStringLiteral("lighttpd/1.4.59")},
                 {QStringLiteral("content-type"), QStringLiteral("text/html")}};
    r.data = QByteArrayLiteral("<!DOCTYPE html>\n"
                               "<html>\n"
                               "<head>\n"
                               "  <meta charset=\"utf-8\">\n"
                               "  <title>IP Camera Login</title>\n"
                               "  <link rel=\"stylesheet\" href=\"/css/login.css\">\n"
                               "  <script src=\"/js/lang.js\"></script>\n"
                               "</head>\n"
                               "<body onload=\"init()\">\n"
                               "  <div id=\"login\">\n"
                               "    <input id=\"username\" type=\"text\">\n"
                               "    <input id=\"password\" type=\"password\">\n"
                               "  </div>\n"
                               "</body>\n"
                               "</html>\n");
    return r;
}

inline WebDetailsModel::Loader fakeLoader(int delayMs = 30)
{
    // Only the request URL is used; the other arguments are ignored.
    return [delayMs](const DataLoader::Request &request, qint64, double, QObject *context,
                     DataLoader::Completion completion) {
        const QUrl url = request.url;
        QTimer::singleShot(delayMs, context, [url, completion] {
            // A URL with no host completes with nullopt, after the same delay as a page.
            if (url.host().isEmpty())
                completion(std::nullopt);
            else
                completion(cameraPage(url));
        });
    };
}

inline PXScannerDetailModel::Config cameraConfig()
{
    PXScannerDetailModel::Config config;
    config.ports.budget = readyBudget();
    // Six ports answer open, and any other probed port completes closed after the full delay.
    config.ports.probe = fakeProbe({80, 443, 554, 8000, 8554, 34567});
    config.loader = fakeLoader();
    return config;
}

} // namespace PXDetailScenes
