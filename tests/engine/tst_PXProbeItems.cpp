/*
 * Qt Test cases that build each kind of scanner item (ARP neighbour, Bonjour service, SSDP device,
 * ONVIF probe match, RTSP probe, web fingerprints) from a hand-made probe result and check what it
 * exposes: id, name, description, addresses, verdict and ordered evidence. The anonymous-namespace
 * helpers make the inputs: service() builds a shared discovery service, web() builds one web
 * fingerprint, and jsonKeysInOrder() reads key order from serialized JSON. Each `_data` slot adds
 * columns and rows for the slot of the same name, which QFETCHes one row and is run once per row.
 * The Bonjour live-service test changes a service after its item is built and expects the item to
 * follow.
 */
#include "Pexora/engine/PXScannerArpItem.h"
#include "Pexora/engine/PXScannerBonjourItem.h"
#include "Pexora/engine/PXScannerOnvifItem.h"
#include "Pexora/engine/PXScannerRtspItem.h"
#include "Pexora/engine/PXScannerSSDPItem.h"
#include "Pexora/engine/PXScannerWebItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using T = PXScannerItemType;
using C = PXDeviceClassification;
using S = PXDeviceEvidence::Strength;
using Evidence = QList<PXDeviceEvidence>;
using OptText = std::optional<QString>;
using Txt = QMap<QString, QString>;

namespace {

// Separator the tests expect in a resolved Bonjour desc() between service type and port, e.g.
// "_http._tcp." + middleDot + "8080"; the surrounding spaces are part of it.
const QString middleDot = QStringLiteral(" \u00B7 ");

// Every service gets the instance name "Living Room" and domain "local."; with the trailing 3, the
// Bonjour test expects the id "Living Room--_axis-video._tcp.--local.--3".
PXDiscoveryServiceInfoPtr service(const QString &type, quint16 port, const QMap<QString, QString> &txt = {},
                                  const QStringList &addrs = {}, const OptText &host = std::nullopt)
{
    auto s = std::make_shared<PXDiscoveryServiceInfo>("Living Room", type, "local.", 3);
    // setResolved runs only when a host, a non-zero port or TXT data is given, so service(type, 0)
    // leaves the service unresolved; when only a port is given the host passed is an empty
    // QString.
    if (host || port || !txt.isEmpty())
        s->setResolved(host.value_or(QString()), port, txt);
    // Addresses are added in the order given, and the tests expect addrs() to keep that order with
    // addr() being the first.
    for (const QString &a : addrs)
        s->addAddress(a);
    return s;
}

// A missing url leaves response.url default-constructed; the evidence tests use this to check that
// the item then writes its own address into the text.
PXWebFingerprintResult web(const OptText &url, std::optional<int> status, const OptText &title = std::nullopt,
                           const QStringList &cameraTerms = {}, const QMap<QString, QString> &headers = {})
{
    PXWebFingerprintResult r;
    if (url)
        r.response.url = QUrl(*url);
    r.response.statusCode = status;
    r.response.headers = headers;
    r.title = title;
    r.cameraTerms = cameraTerms;
    return r;
}

// QJsonObject keeps its keys sorted, so only the raw bytes of toJson() show the order in which an
// item wrote them.
QStringList jsonKeysInOrder(const QByteArray &json)
{
    // Top-level keys in the order written: every "key": at depth 1.
    QStringList keys;
    // depth counts open braces and brackets seen outside strings; the outer object brings it to 1,
    // so keys inside nested evidence objects (depth 2 and deeper) are skipped.
    int depth = 0;
    bool inString = false;
    QByteArray current;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') {
                // An escape copies the next byte as is and steps over it, so an escaped quote
                // never ends the string; e.g. a\"b collects a"b.
                current += json[++i];
            } else if (c == '"') {
                inString = false;
                // A string counts as a key only when ':' follows right after its closing quote, so
                // this depends on compact output with no space before the colon; string values at
                // depth 1 are never followed by ':' and are ignored.
                if (depth == 1 && i + 1 < json.size() && json[i + 1] == ':')
                    keys << QString::fromUtf8(current);
            } else {
                current += c;
            }
        } else if (c == '"') {
            inString = true;
            // current is cleared at each opening quote, so it holds only the string being read.
            current.clear();
        } else if (c == '{' || c == '[') {
            // Brackets inside strings never reach here because the inString branch handles them,
            // so a "{" in a value does not change depth.
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

} // namespace


// Each probe's result turned into an item: names, addresses, verdict and evidence.
class tst_PXProbeItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data();
    void verdicts();

    void arpFace();
    void bonjourNaming_data();
    void bonjourNaming();
    void bonjourDescriptionAndEvidence();
    void bonjourFollowsTheLiveService();
    void ssdpFace_data();
    void ssdpFace();
    void ssdpEvidence();
    void onvifFace_data();
    void onvifFace();
    void onvifEvidence();
    void rtspFace();
    void webNaming_data();
    void webNaming();
    void webEvidence_data();
    void webEvidence();
    void webItemsOfOneAddressAreEqual();

    void jsonKeys_data();
    void jsonKeys();
};

// One row per verdict rule.
void tst_PXProbeItems::verdicts_data()
{
    // firstStrength is compared with evidence().front(), so every row's item must produce at least
    // one evidence entry.
    QTest::addColumn<PXScannerItemPtr>("item");
    QTest::addColumn<C>("classification");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<T>("type");
    QTest::addColumn<S>("firstStrength");

    // An ARP entry with no MAC or vendor is expected to stay unknown at confidence 0, yet still
    // carry one informational entry.
    QTest::newRow("arp: stored") << PXScannerItemPtr(std::make_shared<PXScannerArpItem>(PXArpService{"10.0.0.2", {}, {}}))
                                 << C::unknown << 0 << T::arp << S::informational;

    // Port 80 makes every Bonjour row a resolved service, which verdicts() requires through
    // isResolved().
    auto bonjour = [](const QString &type) {
        return PXScannerItemPtr(std::make_shared<PXScannerBonjourItem>(service(type, 80)));
    };
    // The rows trace the service-type rules: camera types (axis-video, psia, onvif in any case)
    // give likelyCamera at 80 with moderate evidence, _rtsp and _cgi give possibleCamera at 45,
    // and anything else gives other at 0 with informational evidence.
    QTest::newRow("bonjour googlecast: other") << bonjour("_googlecast._tcp.") << C::other << 0 << T::bonjour << S::informational;
    QTest::newRow("bonjour axis-video: likely") << bonjour("_axis-video._tcp.") << C::likelyCamera << 80 << T::bonjour << S::moderate;
    QTest::newRow("bonjour psia: likely") << bonjour("_psia._tcp.") << C::likelyCamera << 80 << T::bonjour << S::moderate;
    QTest::newRow("bonjour onvif, any case: likely") << bonjour("_ONVIF._tcp.") << C::likelyCamera << 80 << T::bonjour << S::moderate;
    QTest::newRow("bonjour rtsp: possible") << bonjour("_rtsp._tcp.") << C::possibleCamera << 45 << T::bonjour << S::moderate;
    QTest::newRow("bonjour cgi: possible") << bonjour("_CGI._tcp.") << C::possibleCamera << 45 << T::bonjour << S::moderate;
    // "_rtsp-onvif._tcp." matches both the onvif rule and the _rtsp rule; expecting 80 shows the
    // camera rule is checked first.
    QTest::newRow("bonjour camera before rtsp") << bonjour("_rtsp-onvif._tcp.") << C::likelyCamera << 80 << T::bonjour << S::moderate;
    // "_myrtsp" contains rtsp but not "_rtsp", and the expected verdict is other, so the rule
    // needs the leading underscore.
    QTest::newRow("bonjour rtsp needs its underscore") << bonjour("_myrtsp._tcp.") << C::other << 0 << T::bonjour << S::informational;

    // Each SSDP row starts from the same id and address and fills only the field under test, so
    // the verdict can come from deviceType alone or from searchTarget alone.
    auto ssdp = [](const std::function<void(PXSSDPDevice &)> &fill) {
        PXSSDPDevice d;
        d.id = "uuid:1::upnp:rootdevice";
        d.address = "10.0.0.3";
        fill(d);
        return PXScannerItemPtr(std::make_shared<PXScannerSSDPItem>(d));
    };
    // A video-transmitter device type in deviceType and a security-camera type in searchTarget
    // both give likelyCamera at 85; a media server gives other at 0.
    QTest::newRow("ssdp network video transmitter: likely")
        << ssdp([](PXSSDPDevice &d) { d.deviceType = "urn:schemas-upnp-org:device:NetworkVideoTransmitter:1"; })
        << C::likelyCamera << 85 << T::ssdp << S::moderate;
    QTest::newRow("ssdp digital security camera: likely")
        << ssdp([](PXSSDPDevice &d) { d.searchTarget = "urn:schemas-upnp-org:device:DigitalSecurityCamera:1"; })
        << C::likelyCamera << 85 << T::ssdp << S::moderate;
    QTest::newRow("ssdp media server: other")
        << ssdp([](PXSSDPDevice &d) { d.searchTarget = "urn:schemas-upnp-org:device:MediaServer:1"; })
        << C::other << 0 << T::ssdp << S::informational;

    // A default-constructed match, with no address, types or names, is still expected to be
    // confirmedCamera at 95 with strong evidence, so the ONVIF verdict does not depend on what the
    // match holds.
    PXOnvifProbeMatch bare;
    QTest::newRow("onvif: every reply confirmed 95")
        << PXScannerItemPtr(std::make_shared<PXScannerOnvifItem>(PXScannerOnvifItem::fromMatch(bare)))
        << C::confirmedCamera << 95 << T::onvif << S::strong;

    // The boolean field decides the RTSP verdict: true gives confirmedCamera at 95 with strong
    // first evidence, false gives possibleCamera at 55 with moderate evidence; port and status are
    // the same kind in both.
    PXRtspProbeResult video{"10.0.0.4", 554, 200, {}, true, {}};
    PXRtspProbeResult plain{"10.0.0.4", 8554, 200, {}, false, {}};
    QTest::newRow("rtsp with video: confirmed") << PXScannerItemPtr(std::make_shared<PXScannerRtspItem>(video))
                                                << C::confirmedCamera << 95 << T::rtsp << S::strong;
    QTest::newRow("rtsp without video: possible") << PXScannerItemPtr(std::make_shared<PXScannerRtspItem>(plain))
                                                  << C::possibleCamera << 55 << T::rtsp << S::moderate;

    auto webItem = [](const QList<PXWebFingerprintResult> &results) {
        return PXScannerItemPtr(std::make_shared<PXScannerWebItem>("10.0.0.5", results));
    };
    // Camera terms on the second result alone make the address likelyCamera at 80, while the first
    // evidence stays informational because it is the status-200 line of the first result.
    QTest::newRow("web with camera terms: likely")
        << webItem({web("http://10.0.0.5/", 200, "Login"), web("http://10.0.0.5:8080/", 200, {}, {"hikvision"})})
        << C::likelyCamera << 80 << T::web << S::informational;
    PXWebFingerprintResult router = web("http://10.0.0.5/", 200, "Router");
    router.networkTerms = {"router", "gateway"};
    // Network terms with no camera terms give other at 0.
    QTest::newRow("web with network terms only: other") << webItem({router}) << C::other << 0 << T::web << S::informational;
}

// QVERIFY returns from the slot on failure, so front() is only reached after the evidence list has
// been shown to be non-empty.
void tst_PXProbeItems::verdicts()
{
    QFETCH(PXScannerItemPtr, item);
    QFETCH(C, classification);
    QFETCH(int, confidence);
    QFETCH(T, type);
    QFETCH(S, firstStrength);
    QCOMPARE(item->classification(), classification);
    QCOMPARE(item->confidence(), confidence);
    QCOMPARE(item->type(), type);
    QVERIFY(item->isResolved());
    QVERIFY(!item->evidence().isEmpty());
    QCOMPARE(item->evidence().front().strength, firstStrength);
}

void tst_PXProbeItems::arpFace()
{
    // With every field set, the IP serves as id, name and single address, the description is "-",
    // there is no hostname, and evidence lists neighbour table, MAC and vendor in that order.
    const PXScannerArpItem full(PXArpService{"192.168.1.20", QString("A4:CF:12:0B:33:01"), QString("Acme")});
    QCOMPARE(full.id(), QString("192.168.1.20"));
    QCOMPARE(full.name(), QString("192.168.1.20"));
    QCOMPARE(full.desc(), QString("-"));
    QCOMPARE(full.addrs(), QStringList{"192.168.1.20"});
    QCOMPARE(full.macAddress(), OptText("A4:CF:12:0B:33:01"));
    QCOMPARE(full.vendor(), OptText("Acme"));
    QVERIFY(!full.hostname());
    QCOMPARE(full.evidence(),
             (Evidence{{"Neighbor table", "Device address observed on the local network", S::informational},
                       {"MAC address", "A4:CF:12:0B:33:01", S::informational},
                       {"Vendor", "Acme", S::informational}}));

    // Without MAC or vendor only the neighbour-table entry remains.
    const PXScannerArpItem bare(PXArpService{"192.168.1.21", {}, {}});
    QCOMPARE(bare.evidence().size(), 1);
}

void tst_PXProbeItems::bonjourNaming_data()
{
    // Rows check which TXT key names the item: "model" wins over "md"; when neither exact key is
    // present the expected name is "cam", from the host cam.local. that bonjourNaming passes.
    QTest::addColumn<Txt>("txt");
    QTest::addColumn<QString>("name");
    QTest::newRow("model over md") << Txt{{"model", "M3045"}, {"md", "Other"}} << "M3045";
    QTest::newRow("md") << Txt{{"md", "Chromecast"}} << "Chromecast";
    // Key lookup is case-sensitive: "Model" and "MD" are not used.
    QTest::newRow("keys are exact") << Txt{{"Model", "X"}, {"MD", "Y"}} << "cam";
    QTest::newRow("info text") << Txt{{"fn", "Kitchen"}} << "cam";
}

void tst_PXProbeItems::bonjourNaming()
{
    QFETCH(Txt, txt);
    QFETCH(QString, name);
    const PXScannerBonjourItem item(service("_http._tcp.", 80, txt, {"10.0.0.9"}, QString("cam.local.")));
    QCOMPARE(item.name(), name);
    QCOMPARE(item.hostname(), OptText("cam.local."));
}

void tst_PXProbeItems::bonjourDescriptionAndEvidence()
{
    // Port 0 with no TXT or host leaves the service unresolved: desc is the bare type, name is the
    // full instance.type.domain, and there is no addr or hostname, yet the camera type still gives
    // moderate evidence reporting port 0.
    const PXScannerBonjourItem unresolved(service("_axis-video._tcp.", 0));
    QCOMPARE(unresolved.desc(), QString("_axis-video._tcp."));
    QCOMPARE(unresolved.name(), QString("Living Room._axis-video._tcp.local."));
    QVERIFY(!unresolved.addr());
    QVERIFY(!unresolved.hostname());
    QCOMPARE(unresolved.evidence(), (Evidence{{"Bonjour", "Advertises _axis-video._tcp. on port 0", S::moderate}}));
    // The id joins instance name, type, domain and the trailing 3 from service() with "--".
    QCOMPARE(unresolved.id(), QString("Living Room--_axis-video._tcp.--local.--3"));

    // Txt is a QMap, which keeps keys sorted, so the expected TXT evidence reads a=1, b=2, path=/
    // whatever order the literal lists them in; _http is not a camera type, so both entries are
    // informational.
    const PXScannerBonjourItem resolved(
        service("_http._tcp.", 8080, {{"path", "/"}, {"b", "2"}, {"a", "1"}}, {"10.0.0.9", "fe80::9"}, QString("cam.local.")));
    QCOMPARE(resolved.desc(), QString("_http._tcp." + middleDot + "8080"));
    QCOMPARE(resolved.addr(), OptText("10.0.0.9"));
    QCOMPARE(resolved.addrs(), (QStringList{"10.0.0.9", "fe80::9"}));
    QCOMPARE(resolved.evidence(), (Evidence{{"Bonjour", "Advertises _http._tcp. on port 8080", S::informational},
                                            {"Bonjour TXT", "a=1, b=2, path=/", S::informational}}));
}

void tst_PXProbeItems::bonjourFollowsTheLiveService()
{
    // Only the shared pointer links item and service: resolving and adding an address after the
    // item is built are expected to show up in name(), addrs() and desc().
    const auto s = service("_rtsp._tcp.", 0);
    const PXScannerBonjourItem item(s);
    QVERIFY(item.addrs().isEmpty());
    s->setResolved("cam.local.", 554, {{"model", "Hall"}});
    s->addAddress("10.0.0.11");
    QCOMPARE(item.name(), QString("Hall"));
    QCOMPARE(item.addrs(), QStringList{"10.0.0.11"});
    QCOMPARE(item.desc(), QString("_rtsp._tcp." + middleDot + "554"));
}

void tst_PXProbeItems::ssdpFace_data()
{
    QTest::addColumn<PXSSDPDevice>("device");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<OptText>("addr");
    QTest::addColumn<QStringList>("addrs");

    // d is changed cumulatively, and each row copies its current state, so later rows test
    // precedence: name goes modelName, friendlyName, searchTarget, then address; desc goes
    // manufacturer, deviceType, searchTarget, then "SSDP device".
    PXSSDPDevice d;
    d.id = "uuid:1";
    d.address = "10.0.0.3";
    QTest::newRow("bare answer") << d << "10.0.0.3" << "SSDP device" << OptText("10.0.0.3") << QStringList{"10.0.0.3"};

    d.searchTarget = "upnp:rootdevice";
    QTest::newRow("search target names and describes") << d << "upnp:rootdevice" << "upnp:rootdevice" << OptText("10.0.0.3")
                                                       << QStringList{"10.0.0.3"};
    // server is set here but changes neither name nor desc.
    d.server = "Linux UPnP/1.0";
    d.friendlyName = "Front Door";
    d.deviceType = "urn:schemas-upnp-org:device:Basic:1";
    QTest::newRow("friendly name without model") << d << "Front Door" << "urn:schemas-upnp-org:device:Basic:1"
                                                 << OptText("10.0.0.3") << QStringList{"10.0.0.3"};
    d.modelName = "DS-2CD2043";
    d.manufacturer = "Acme";
    d.location = QUrl("http://10.0.0.3:49152/desc.xml");
    // A location whose host equals the answering address adds no second entry to addrs().
    QTest::newRow("model name first; location host equal to address")
        << d << "DS-2CD2043" << "Acme" << OptText("10.0.0.3") << QStringList{"10.0.0.3"};
    // When the description URL is on another host, that host becomes addr() and comes first in
    // addrs(), ahead of the answering address.
    d.location = QUrl("http://10.0.0.30:49152/desc.xml");
    QTest::newRow("description on another host comes first")
        << d << "DS-2CD2043" << "Acme" << OptText("10.0.0.30") << QStringList{"10.0.0.30", "10.0.0.3"};
}

void tst_PXProbeItems::ssdpFace()
{
    QFETCH(PXSSDPDevice, device);
    QFETCH(QString, name);
    QFETCH(QString, desc);
    QFETCH(OptText, addr);
    QFETCH(QStringList, addrs);
    const PXScannerSSDPItem item(device);
    QCOMPARE(item.id(), device.id);
    QCOMPARE(item.name(), name);
    QCOMPARE(item.desc(), desc);
    QCOMPARE(item.addr(), addr);
    QCOMPARE(item.addrs(), addrs);
    // None of these rows produces a MAC address, vendor or hostname.
    QVERIFY(!item.macAddress() && !item.vendor() && !item.hostname());
}

void tst_PXProbeItems::ssdpEvidence()
{
    PXSSDPDevice d;
    d.id = "uuid:1";
    d.address = "10.0.0.3";
    // A bare answer gives a single generic informational entry.
    QCOMPARE(PXScannerSSDPItem(d).evidence(),
             (Evidence{{"SSDP", "Device answered an SSDP discovery request", S::informational}}));

    // A camera search target replaces the generic entry and is moderate; server is informational,
    // manufacturer and model are moderate, and the order is fixed.
    d.searchTarget = "urn:schemas-upnp-org:device:NetworkVideoTransmitter:1";
    d.server = "Linux UPnP/1.0";
    d.manufacturer = "Acme";
    d.modelName = "NVT-1";
    QCOMPARE(PXScannerSSDPItem(d).evidence(),
             (Evidence{{"SSDP", "urn:schemas-upnp-org:device:NetworkVideoTransmitter:1", S::moderate},
                       {"SSDP server", "Linux UPnP/1.0", S::informational},
                       {"UPnP manufacturer", "Acme", S::moderate},
                       {"UPnP model", "NVT-1", S::moderate}}));
}

void tst_PXProbeItems::onvifFace_data()
{
    QTest::addColumn<PXOnvifProbeMatch>("match");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<OptText>("addr");
    QTest::addColumn<QStringList>("addrs");

    // m is changed cumulatively across rows; with nothing known, id and desc are "Unknown Address"
    // and name is "Unknown Device".
    PXOnvifProbeMatch m;
    QTest::newRow("nothing known") << m << "Unknown Address" << "Unknown Device" << "Unknown Address" << OptText()
                                   << QStringList{};
    m.address = "urn:uuid:cam-1";
    // An empty xaddrs list is expected to behave as no list: no addr and no addrs.
    m.xaddrs = QList<QUrl>{};
    QTest::newRow("empty xaddrs") << m << "urn:uuid:cam-1" << "Unknown Device" << "urn:uuid:cam-1" << OptText()
                                  << QStringList{};
    // addr() is the host of the first xaddr; addrs() collects each xaddr host in order, skipping
    // "urn:no-host", which has none, and QUrl::host() returns the IPv6 host without brackets.
    m.xaddrs = QList<QUrl>{QUrl("http://192.168.1.40:80/onvif/device_service"), QUrl("urn:no-host"),
                           QUrl("http://[fe80::40]:8080/onvif")};
    QTest::newRow("host of the first xaddr names") << m << "urn:uuid:cam-1" << "192.168.1.40" << "urn:uuid:cam-1"
                                                   << OptText("192.168.1.40") << QStringList{"192.168.1.40", "fe80::40"};
    // location is set but never shows in name or desc.
    m.location = "Hall";
    m.hardware = "IPC-1";
    QTest::newRow("hardware names and describes") << m << "urn:uuid:cam-1" << "IPC-1" << "IPC-1" << OptText("192.168.1.40")
                                                  << QStringList{"192.168.1.40", "fe80::40"};
    // Name precedence is model, deviceName, hardware, first xaddr host, then "Unknown Device";
    // desc precedence is manufacturer, hardware, address, then "Unknown Address".
    m.deviceName = "Porch";
    m.manufacturer = "Acme";
    QTest::newRow("device name over hardware") << m << "urn:uuid:cam-1" << "Porch" << "Acme" << OptText("192.168.1.40")
                                               << QStringList{"192.168.1.40", "fe80::40"};
    m.model = "P3245";
    QTest::newRow("model first") << m << "urn:uuid:cam-1" << "P3245" << "Acme" << OptText("192.168.1.40")
                                 << QStringList{"192.168.1.40", "fe80::40"};
    // When the first xaddr has no host, addr() is empty although the second has one; addrs() still
    // lists 192.168.1.41.
    m.xaddrs = QList<QUrl>{QUrl("urn:no-host"), QUrl("http://192.168.1.41/")};
    QTest::newRow("first xaddr without host") << m << "urn:uuid:cam-1" << "P3245" << "Acme" << OptText()
                                              << QStringList{"192.168.1.41"};
}

void tst_PXProbeItems::onvifFace()
{
    QFETCH(PXOnvifProbeMatch, match);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, desc);
    QFETCH(OptText, addr);
    QFETCH(QStringList, addrs);
    const PXScannerOnvifItem item = PXScannerOnvifItem::fromMatch(match);
    QCOMPARE(item.id(), id);
    QCOMPARE(item.name(), name);
    QCOMPARE(item.desc(), desc);
    QCOMPARE(item.addr(), addr);
    // hostname() is expected to equal addr() in every row.
    QCOMPARE(item.hostname(), addr);
    QCOMPARE(item.addrs(), addrs);
    QCOMPARE(item.classification(), C::confirmedCamera);
    QCOMPARE(item.confidence(), 95);
}

void tst_PXProbeItems::onvifEvidence()
{
    PXOnvifProbeMatch m;
    // The discovery version picks the "1.1" or "2005" wording of the first entry.
    m.discoveryVersion = PXOnvifProbeMatch::DiscoveryVersion::version11;
    QCOMPARE(PXScannerOnvifItem::fromMatch(m).evidence(),
             (Evidence{{"ONVIF", "ONVIF network video device answered WS-Discovery 1.1 discovery", S::strong}}));

    m.discoveryVersion = PXOnvifProbeMatch::DiscoveryVersion::april2005;
    // Types, manufacturer and model are strong, while hardware is only moderate; entries follow
    // this order whatever order the fields were set in.
    m.types = {"dn:NetworkVideoTransmitter", "tds:Device"};
    m.hardware = "IPC-1";
    m.manufacturer = "Acme";
    m.model = "P3245";
    QCOMPARE(PXScannerOnvifItem::fromMatch(m).evidence(),
             (Evidence{{"ONVIF", "ONVIF network video device answered WS-Discovery 2005 discovery", S::strong},
                       {"ONVIF types", "dn:NetworkVideoTransmitter, tds:Device", S::strong},
                       {"ONVIF hardware", "IPC-1", S::moderate},
                       {"ONVIF manufacturer", "Acme", S::strong},
                       {"ONVIF model", "P3245", S::strong}}));

    // Inserted as urn:b then urn:a, the first item is expected to be urn:a, so the items come out
    // ordered by key, not by insertion.
    PXOnvifProbeMatchMap map;
    PXOnvifProbeMatch a, b;
    a.address = "urn:b";
    b.address = "urn:a";
    map.insert(*a.address, a);
    map.insert(*b.address, b);
    const auto items = PXScannerOnvifItem::fromMatches(map);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->id(), QString("urn:a"));
    QCOMPARE(items[1]->classification(), C::confirmedCamera);
}

void tst_PXProbeItems::rtspFace()
{
    // The "server" header names the item; the id joins address and port with ":".
    const PXScannerRtspItem video(PXRtspProbeResult{"192.168.1.30", 554, 200, {{"server", "GStreamer RTSP server"}}, true, {}});
    QCOMPARE(video.id(), QString("192.168.1.30:554"));
    QCOMPARE(video.name(), QString("GStreamer RTSP server"));
    QCOMPARE(video.desc(), QString("Verified RTSP service on port 554"));
    QCOMPARE(video.addr(), OptText("192.168.1.30"));
    QCOMPARE(video.addrs(), QStringList{"192.168.1.30"});
    QCOMPARE(video.evidence(), (Evidence{{"RTSP", "The device returned an RTSP response on port 554", S::strong},
                                         {"RTSP media", "The session description contains a video stream", S::strong},
                                         {"RTSP server", "GStreamer RTSP server", S::informational}}));

    // Without a "server" header the name is the address; the "public" header adds no evidence, and
    // without video only one moderate entry remains.
    const PXScannerRtspItem plain(PXRtspProbeResult{"192.168.1.30", 8554, 200, {{"public", "OPTIONS"}}, false, {}});
    QCOMPARE(plain.name(), QString("192.168.1.30"));
    QCOMPARE(plain.evidence(), (Evidence{{"RTSP", "The device returned an RTSP response on port 8554", S::moderate}}));
}

void tst_PXProbeItems::webNaming_data()
{
    QTest::addColumn<QList<PXWebFingerprintResult>>("results");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("desc");

    // Name precedence is page title, then TLS common name, then server header, then the address;
    // desc counts the results, with "service" singular only for one.
    PXWebFingerprintResult tls = web("https://10.0.0.5/", 200);
    tls.response.tlsCommonName = "cam.example";
    const PXWebFingerprintResult server = web("http://10.0.0.5/", 401, {}, {}, {{"server", "lighttpd"}});
    const PXWebFingerprintResult titled = web("http://10.0.0.5:8080/", 200, "Camera Login");

    QTest::newRow("no results") << QList<PXWebFingerprintResult>{} << "10.0.0.5" << "0 local web services";
    QTest::newRow("server header") << QList<PXWebFingerprintResult>{server} << "lighttpd" << "1 local web service";
    QTest::newRow("certificate name over server") << QList<PXWebFingerprintResult>{server, tls} << "cam.example"
                                                  << "2 local web services";
    QTest::newRow("title first") << QList<PXWebFingerprintResult>{server, tls, titled} << "Camera Login"
                                 << "3 local web services";
}

void tst_PXProbeItems::webNaming()
{
    QFETCH(QList<PXWebFingerprintResult>, results);
    QFETCH(QString, name);
    QFETCH(QString, desc);
    const PXScannerWebItem item("10.0.0.5", results);
    QCOMPARE(item.name(), name);
    QCOMPARE(item.desc(), desc);
    QCOMPARE(item.id(), QString("10.0.0.5"));
    QCOMPARE(item.addrs(), QStringList{"10.0.0.5"});
    // With no results the item is expected to be other and have no evidence.
    if (results.isEmpty()) {
        QCOMPARE(item.classification(), C::other);
        QVERIFY(item.evidence().isEmpty());
    }
}

void tst_PXProbeItems::webEvidence_data()
{
    QTest::addColumn<QList<PXWebFingerprintResult>>("results");
    QTest::addColumn<Evidence>("evidence");

    // The same title from two results is listed once, and results with neither URL nor status add
    // no service line.
    QTest::newRow("same title twice, nothing else")
        << QList<PXWebFingerprintResult>{web({}, {}, "NVR"), web({}, {}, "NVR")}
        << Evidence{{"Web title", "NVR", S::informational}};
    QTest::newRow("status 200 at two URLs")
        << QList<PXWebFingerprintResult>{web("http://10.0.0.5/", 200), web("http://10.0.0.5:8080/", 200)}
        << Evidence{{"Web service", "http://10.0.0.5/ returned HTTP 200", S::informational},
                    {"Web service", "http://10.0.0.5:8080/ returned HTTP 200", S::informational}};
    QTest::newRow("no URL: the address")
        << QList<PXWebFingerprintResult>{web({}, 302)} << Evidence{{"Web service", "10.0.0.5 returned HTTP 302", S::informational}};

    // Camera terms raise the title to moderate and are joined with ", "; content-type adds
    // nothing; the TLS certificate entry shows tlsSubject, and an untrusted certificate adds the
    // trust line.
    PXWebFingerprintResult camera = web("https://10.0.0.5/", 200, "Hikvision", {"hikvision", "ip camera"},
                                        {{"server", "App-webs/"}, {"content-type", "text/html"}});
    camera.response.tlsCommonName = "IPC";
    camera.response.tlsSubject = "IPC";
    camera.response.certificateTrusted = false;
    QTest::newRow("camera page over TLS")
        << QList<PXWebFingerprintResult>{camera}
        << Evidence{{"Web service", "https://10.0.0.5/ returned HTTP 200", S::informational},
                    {"Web title", "Hikvision", S::moderate},
                    {"Web server", "App-webs/", S::informational},
                    {"Camera signature", "hikvision, ip camera", S::moderate},
                    {"TLS certificate", "IPC", S::informational},
                    {"TLS trust", "The local device uses a self-signed or untrusted certificate", S::informational}};

    PXWebFingerprintResult trusted = web("https://10.0.0.5:8443/", 200, "Hikvision");
    trusted.response.tlsCommonName = "IPC";
    trusted.response.tlsSubject = "CN=IPC, O=Acme";
    trusted.response.certificateTrusted = true;
    // The second title has the same text but informational strength, because that result has no
    // camera terms, so it is kept; its trusted certificate adds no trust line, and entries stay
    // grouped per result in input order.
    QTest::newRow("same title, other strength; trusted certificate")
        << QList<PXWebFingerprintResult>{camera, trusted}
        << Evidence{{"Web service", "https://10.0.0.5/ returned HTTP 200", S::informational},
                    {"Web title", "Hikvision", S::moderate},
                    {"Web server", "App-webs/", S::informational},
                    {"Camera signature", "hikvision, ip camera", S::moderate},
                    {"TLS certificate", "IPC", S::informational},
                    {"TLS trust", "The local device uses a self-signed or untrusted certificate", S::informational},
                    {"Web service", "https://10.0.0.5:8443/ returned HTTP 200", S::informational},
                    {"Web title", "Hikvision", S::informational},
                    {"TLS certificate", "CN=IPC, O=Acme", S::informational}};
}

void tst_PXProbeItems::webEvidence()
{
    QFETCH(QList<PXWebFingerprintResult>, results);
    QFETCH(Evidence, evidence);
    QCOMPARE(PXScannerWebItem("10.0.0.5", results).evidence(), evidence);
}

void tst_PXProbeItems::webItemsOfOneAddressAreEqual()
{
    // Equality and qHash are expected to depend only on the address: items with different results
    // compare equal and hash alike under seed 9.
    const PXScannerWebItem a("10.0.0.5", {web("http://10.0.0.5/", 200)});
    const PXScannerWebItem b("10.0.0.5", {web("http://10.0.0.5:8080/", 404, "x"), web({}, 200)});
    QVERIFY(a == b);
    QCOMPARE(qHash(a, 9), qHash(b, 9));
}

void tst_PXProbeItems::jsonKeys_data()
{
    QTest::addColumn<PXScannerItemPtr>("item");
    QTest::addColumn<QStringList>("keys");
    // Every item writes these keys first and in this order; optional keys follow only when the
    // item has a value for them.
    const QStringList common{"id", "name", "desc", "type", "addr", "classification", "confidence", "evidence"};

    QTest::newRow("arp with MAC and vendor")
        << PXScannerItemPtr(std::make_shared<PXScannerArpItem>(PXArpService{"10.0.0.2", QString("AA:BB:CC:DD:EE:FF"), QString("Acme")}))
        << common + QStringList{"macAddress", "vendor"};
    QTest::newRow("arp without MAC")
        << PXScannerItemPtr(std::make_shared<PXScannerArpItem>(PXArpService{"10.0.0.2", {}, {}})) << common;
    QTest::newRow("rtsp") << PXScannerItemPtr(std::make_shared<PXScannerRtspItem>(PXRtspProbeResult{"10.0.0.4", 554, 200, {}, true, {}}))
                          << common;
    QTest::newRow("bonjour resolved")
        << PXScannerItemPtr(std::make_shared<PXScannerBonjourItem>(service("_http._tcp.", 80, {}, {"10.0.0.9"}, QString("cam.local."))))
        << common + QStringList{"hostname"};
    // An ONVIF item without xaddrs has no addr, so "addr" is left out as well.
    QTest::newRow("onvif without xaddrs")
        << PXScannerItemPtr(std::make_shared<PXScannerOnvifItem>(PXScannerOnvifItem::fromMatch(PXOnvifProbeMatch{})))
        << QStringList{"id", "name", "desc", "type", "classification", "confidence", "evidence"};
}

void tst_PXProbeItems::jsonKeys()
{
    QFETCH(PXScannerItemPtr, item);
    QFETCH(QStringList, keys);
    const QByteArray json = item->toJson();
    // The raw key order is checked before parsing because parsing into QJsonObject loses it.
    QCOMPARE(jsonKeysInOrder(json), keys);
    QJsonParseError error;
    const QJsonObject parsed = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The parsed bytes must equal toJsonObject(), so toJson() and toJsonObject() have to stay in
    // step.
    QCOMPARE(parsed, item->toJsonObject());
    QCOMPARE(parsed.value("type").toString(), PXScannerItemTypes::rawValue(item->type()));
}

// Runs the slots under a QCoreApplication; the .moc include below supplies the meta-object code
// for the Q_OBJECT class declared in this .cpp, without which QTest could not find its private
// slots.
QTEST_GUILESS_MAIN(tst_PXProbeItems)
#include "tst_PXProbeItems.moc"
