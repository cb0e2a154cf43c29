/*
 * Drives the discovery Browser and Service classes against a multicast DNS responder run inside a
 * private namespace, with a scripted peer on a second lab host advertising a fixed set of
 * services. initTestCase builds the lab, writes the peer's announcement list to peer.json and
 * starts the peer. The slots start the system bus and the responder only when they first need
 * them, through startAvahi, so the first slot sees neither. The bus and responder handles live in
 * m_bus and m_avahi, are shared across slots, and are stopped by cleanupTestCase if still set.
 * Slot order matters: noResponderReportsCouldNotRun must run before any slot starts the responder,
 * and daemonLossReportsCouldNotRun clears m_avahi after stopping it.
 */
#include "Pexora/probes/PXDiscovery.h"
#include "Pexora/probes/PXDiscoveryService.h"

#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace PXDiscovery;

// Browsing, resolving and registration against a real Avahi daemon with real multicast DNS peers.
// The test runs under tests/probes/private-run, which gives it a /run of its own: the system bus
// and the Avahi daemon it starts there serve this test alone, on the lab's interface alone.
namespace {

// Announcements the peer script makes from the camera host: one instance name under two types, a
// type no fixed browser covers, and three instances whose TXT bytes are given in hex, two of them
// marked raw. HUGE is a placeholder that initTestCase replaces with hex text before writing the
// file, so the string here is not valid hex as it stands.
const char peerSpec[] = R"([
 {"name": "Front Door", "type": "_http._tcp.local.", "port": 8080, "server": "cam-1.local.",
  "addresses": ["10.77.0.10", "fd77::10"], "txt": {"path": "/", "Model": "PX-Cam 2"}},
 {"name": "Front Door", "type": "_rtsp._tcp.local.", "port": 554, "server": "cam-1.local.",
  "addresses": ["10.77.0.10", "fd77::10"], "txt": {"md": "PX-Cam 2"}},
 {"name": "Hall Bridge", "type": "_hap._tcp.local.", "port": 51826, "server": "bridge.local.",
  "addresses": ["10.77.0.10"], "txt": {"md": "Bridge", "c#": "2"}},
 {"name": "Gadget", "type": "_pxgadget._tcp.local.", "port": 7000, "server": "cam-1.local.",
  "addresses": ["10.77.0.10", "fd77::10"], "txt": {"k": "v"}},
 {"name": "Odd TXT", "type": "_http._tcp.local.", "port": 81, "server": "cam-1.local.",
  "addresses": ["10.77.0.10"],
  "raw_txt_hex": "ff687567653dHUGE0003613d31000862696e3d0001ff7f034b3d76"},
 {"raw": true, "name": "Ctl\u0001\u0007Name", "type": "_http._tcp.local.", "port": 82, "server": "cam-1.local.",
  "addresses": ["10.77.0.10"], "raw_txt_hex": "03613d31"},
 {"raw": true, "name": "Overrun TXT", "type": "_http._tcp.local.", "port": 83, "server": "cam-1.local.",
  "addresses": ["10.77.0.10"], "raw_txt_hex": "03613d3109623d32"}
])";

// Linear search by instance name that returns the first match or nullptr. This lets callers use it
// both as a presence check inside the QTRY macros and to fetch the instance afterwards.
ServiceInfoPtr named(const ServiceList &services, const QString &name)
{
    for (const ServiceInfoPtr &s : services) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

// True only once an instance is resolved: a host is known, the port is non-zero and every wanted
// address is listed. Extra listed addresses are allowed. A null pointer counts as unresolved, so
// this composes with named while the instance is still unseen.
bool resolvedWithAddresses(const ServiceInfoPtr &s, const QStringList &addresses)
{
    if (!s || !s->host() || s->port() == 0)
        return false;
    const QStringList listed = s->addrs();
    return std::all_of(addresses.begin(), addresses.end(), [&](const QString &a) { return listed.contains(a); });
}

// Polls until the file opens and, unless needle is empty, contains needle. The file is reopened
// and reread on every poll because another process is still writing it. Returns false once
// timeoutMs has passed.
bool waitForFile(const QString &path, const QByteArray &needle, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && (needle.isEmpty() || f.readAll().contains(needle));
        },
        timeoutMs);
}

} // namespace

class tst_PXDiscoveryLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A missing private /run or an unisolated namespace makes the lab unavailable rather than
        // a failure.
        if (qgetenv("PX_PRIVATE_RUN") != "1")
            PX_LAB_UNAVAILABLE(QStringLiteral("needs a /run of its own: run under tests/probes/private-run"));
        QString why;
        if (!PXTestLab::isIsolatedNamespace(&why))
            PX_LAB_UNAVAILABLE(why);
        // A system bus socket already present is a hard failure, because the first slot depends on
        // there being no bus at all.
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")), "/run is not private");

        m_lab = std::make_unique<PXTestLab>();
        QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                              QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab->errorString()));
        // Copies: the lab's list of hosts moves as it grows.
        const PXTestLab::Host *camera = m_lab->addHost({QStringLiteral("camera"), QStringLiteral("10.77.0.10/24"),
                                                        QStringLiteral("02:50:58:00:00:10"),
                                                        QStringLiteral("fd77::10/64")});
        QVERIFY2(camera, qPrintable(m_lab->errorString()));
        m_camera = *camera;
        const PXTestLab::Host *watcher = m_lab->addHost({QStringLiteral("watcher"), QStringLiteral("10.77.0.20/24"),
                                                         QStringLiteral("02:50:58:00:00:20"),
                                                         QStringLiteral("fd77::20/64")});
        QVERIFY2(watcher, qPrintable(m_lab->errorString()));
        m_watcher = *watcher;

        // TXT strings of 255 bytes, of zero bytes, of binary bytes, and plain ones.
        const QByteArray huge = QByteArray(250, 'x').toHex();
        QFile spec(m_lab->workDir() + QStringLiteral("/peer.json"));
        QVERIFY(spec.open(QIODevice::WriteOnly));
        // The hex of 250 'x' bytes goes in place of HUGE. hostileAnnouncementsAreBounded expects
        // that value back as 250 x characters.
        spec.write(QByteArray(peerSpec).replace("HUGE", huge));
        spec.close();
        // The peer runs on the camera host in advertise mode, reads the spec just written, and
        // logs to peer.log.
        QVERIFY(m_lab->start(m_camera, {PXTestLab::python(), peerScript(), QStringLiteral("advertise"), spec.fileName()},
                             m_lab->workDir() + QStringLiteral("/peer.log")));
    }

    // Stops the responder before the bus it runs on, then destroys the lab. A handle is zero when
    // that process was never started or was already stopped.
    void cleanupTestCase()
    {
        if (!m_lab)
            return;
        if (m_avahi)
            m_lab->stop(m_avahi);
        if (m_bus)
            m_lab->stop(m_bus);
        m_lab.reset();
    }

    // Without a system bus, and with a bus but no daemon on it, every browser and the registration
    // learn at once that DNS-SD cannot run.
    void noResponderReportsCouldNotRun()
    {
        // Step 0 runs with no system bus. Step 1 starts a bus, or reuses one already held, but no
        // responder, so both the missing-bus and the missing-daemon paths are covered.
        for (int step = 0; step < 2; ++step) {
            if (step == 1)
                QVERIFY(m_bus || (m_bus = m_lab->startSystemBus()));
            QElapsedTimer clock;
            clock.start();
            Browser http(QStringLiteral("local"), QStringLiteral("_http._tcp."));
            // serviceTypeQuery is the meta-query type, so this browser enumerates announced
            // service types rather than instances.
            Browser types(QStringLiteral("local"), QString(serviceTypeQuery));
            // The same registration that registrationSeenFromAnotherHost makes, here expected to
            // fail.
            Service own(QStringLiteral("local"), QStringLiteral("_preflight_check._tcp"),
                        QStringLiteral("LocalNetworkPrivacy"), 45678, QStringLiteral("Pexora"));
            QSignalSpy httpFailed(&http, &Browser::failedToRun);
            QSignalSpy typesFailed(&types, &Browser::failedToRun);
            QSignalSpy ownFailed(&own, &Service::failed);
            http.start();
            types.start();
            own.registerService();
            QTRY_COMPARE_WITH_TIMEOUT(httpFailed.size(), 1, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(typesFailed.size(), 1, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(ownFailed.size(), 1, 3000);
            qInfo("step %d: could-not-run reported after %lld ms", step, clock.elapsed());
            // The waits above allow 3 s each, but the whole report must arrive within 2 s. A
            // failure that surfaces only through a slow timeout therefore still fails the test.
            QVERIFY(clock.elapsed() < 2000);
            QVERIFY(http.couldNotRun());
            QVERIFY(types.couldNotRun());
            QVERIFY(!http.isBrowsing());
            // Once it cannot run, a browser reports it is not browsing and lists no services.
            QVERIFY(http.services().isEmpty());
            QVERIFY(!own.isRegistered());
        }
    }

    // The browsers list each instance once, resolved to host, port, TXT and both addresses.
    void browsersListResolvedServices()
    {
        // The first slot that needs the responder starts it; later slots reuse the same one.
        QVERIFY(startAvahi());
        Browser http(QStringLiteral("local"), QStringLiteral("_http._tcp."));
        Browser rtsp(QStringLiteral("local"), QStringLiteral("_rtsp._tcp."));
        Browser hap(QStringLiteral("local"), QStringLiteral("_hap._tcp."));
        QSignalSpy httpLists(&http, &Browser::servicesChanged);
        http.start();
        rtsp.start();
        hap.start();

        const QStringList both{QStringLiteral("10.77.0.10"), QStringLiteral("fd77::10")};
        // Resolution over real multicast can take seconds, hence the 15 s limits. Each wait needs
        // host, port and every listed address, not just the instance name.
        QTRY_VERIFY_WITH_TIMEOUT(resolvedWithAddresses(named(http.services(), QStringLiteral("Front Door")), both), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(resolvedWithAddresses(named(rtsp.services(), QStringLiteral("Front Door")), both), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            resolvedWithAddresses(named(hap.services(), QStringLiteral("Hall Bridge")), {QStringLiteral("10.77.0.10")}),
            15000);
        QVERIFY(!http.couldNotRun());
        QVERIFY(http.isBrowsing());

        const ServiceInfoPtr door = named(http.services(), QStringLiteral("Front Door"));
        QCOMPARE(door->type(), QStringLiteral("_http._tcp."));
        QCOMPARE(door->domain(), QStringLiteral("local."));
        QCOMPARE(door->host(), std::optional<QString>(QStringLiteral("cam-1.local.")));
        QCOMPARE(door->port(), quint16(8080));
        // info is expected to be the server name without its local. suffix, so cam-1.local. gives
        // cam-1.
        QCOMPARE(door->info(), QStringLiteral("cam-1"));
        QCOMPARE(door->txt().value(QStringLiteral("path")), QStringLiteral("/"));
        // The peer announces the key as Model, so this lowercase lookup checks that TXT keys
        // arrive lowercased.
        QCOMPARE(door->txt().value(QStringLiteral("model")), QStringLiteral("PX-Cam 2"));
        // The IPv4 address is listed once, even though the peer announces the instance over both
        // families.
        QCOMPARE(door->addrs().count(QStringLiteral("10.77.0.10")), 1);

        // One service per instance and interface, whether seen over IPv4 or IPv6.
        const ServiceList services = http.services();
        // Counts by name instead of using named, which would stop at the first match and hide a
        // duplicate.
        QCOMPARE(std::count_if(services.begin(), services.end(),
                               [](const ServiceInfoPtr &s) { return s->name() == QLatin1String("Front Door"); }),
                 1);
        QVERIFY(!httpLists.isEmpty());
        // The last servicesChanged emission carries the full current list, so its size matches
        // services().
        QCOMPARE(httpLists.last().at(0).value<ServiceList>().size(), services.size());
        // Looking up by the IPv6 address alone still finds the same instance.
        QCOMPARE(http.servicesForAddress(QStringLiteral("fd77::10")).contains(door), true);

        const ServiceInfoPtr bridge = named(hap.services(), QStringLiteral("Hall Bridge"));
        QCOMPARE(bridge->port(), quint16(51826));
        QCOMPARE(bridge->txt().value(QStringLiteral("md")), QStringLiteral("Bridge"));
        QCOMPARE(bridge->host(), std::optional<QString>(QStringLiteral("bridge.local.")));
    }

    // The meta-query names the announced types in DNS-SD form, among them one that no fixed
    // browser covers; a browser of that type, derived as the scanner derives it, resolves it.
    void metaQueryNamesUncoveredType()
    {
        QVERIFY(startAvahi());
        Browser types(QStringLiteral("local"), QString(serviceTypeQuery));
        types.start();
        // In meta-query results, name holds the bare service label, type holds protocol and
        // domain, and domain is '.', as the following comparisons check.
        QTRY_VERIFY_WITH_TIMEOUT(named(types.services(), QStringLiteral("_pxgadget")), 15000);
        const ServiceInfoPtr gadget = named(types.services(), QStringLiteral("_pxgadget"));
        QCOMPARE(gadget->type(), QStringLiteral("_tcp.local."));
        QCOMPARE(gadget->domain(), QStringLiteral("."));
        QTRY_VERIFY_WITH_TIMEOUT(named(types.services(), QStringLiteral("_hap")), 5000);
        // Waiting for a second type plus 300 ms gives a resolve time to happen. A null host then
        // shows that types stay unresolved, not merely not yet resolved.
        QTest::qWait(300);
        QCOMPARE(gadget->host(), std::nullopt); // types are never resolved

        // Worked example: the type _tcp.local. minus local. leaves _tcp., and prefixing the name
        // and a dot gives _pxgadget._tcp.
        QString derived = gadget->type();
        derived.chop(QStringLiteral("local.").size());
        Browser browser(QStringLiteral("local"), gadget->name() + QLatin1Char('.') + derived);
        QCOMPARE(browser.type(), QStringLiteral("_pxgadget._tcp."));
        browser.start();
        QTRY_VERIFY_WITH_TIMEOUT(resolvedWithAddresses(named(browser.services(), QStringLiteral("Gadget")),
                                                       {QStringLiteral("10.77.0.10"), QStringLiteral("fd77::10")}),
                                 15000);
        QCOMPARE(named(browser.services(), QStringLiteral("Gadget"))->port(), quint16(7000));
    }

    // Names with control characters and TXT records with huge, empty, binary and overrunning
    // strings arrive bounded and break nothing.
    void hostileAnnouncementsAreBounded()
    {
        QVERIFY(startAvahi());
        Browser http(QStringLiteral("local"), QStringLiteral("_http._tcp."));
        http.start();
        // Matched with the control characters intact, so the browser must keep the name as sent.
        QTRY_VERIFY_WITH_TIMEOUT(named(http.services(), QStringLiteral("Ctl\x01\x07Name")), 15000);
        // Checks the port as well as presence, since an instance can be listed before it is
        // resolved.
        QTRY_VERIFY_WITH_TIMEOUT(named(http.services(), QStringLiteral("Odd TXT"))
                                     && named(http.services(), QStringLiteral("Odd TXT"))->port() == 81,
                                 15000);
        QTRY_VERIFY_WITH_TIMEOUT(named(http.services(), QStringLiteral("Ctl\x01\x07Name"))->port() == 82, 15000);

        // A TXT string that runs past its record leaves that instance listed but unresolved.
        QTRY_VERIFY_WITH_TIMEOUT(named(http.services(), QStringLiteral("Overrun TXT")), 5000);
        // The whole map is empty, so nothing from the overrunning record is kept, not even strings
        // before the overrun.
        QCOMPARE(named(http.services(), QStringLiteral("Overrun TXT"))->txt(), (QMap<QString, QString>{}));

        const QMap<QString, QString> odd = named(http.services(), QStringLiteral("Odd TXT"))->txt();
        // The 250-byte value survives whole; together with its key it still fits within one TXT
        // string.
        QCOMPARE(odd.value(QStringLiteral("huge")), QString(250, u'x'));
        QCOMPARE(odd.value(QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(odd.value(QStringLiteral("k")), QStringLiteral("v"));
        // Only the length of the binary value is pinned.
        QCOMPARE(odd.value(QStringLiteral("bin")).size(), 4);
        // Each key plus its value stays under 256, the most a single TXT string can hold.
        for (auto it = odd.cbegin(); it != odd.cend(); ++it)
            QVERIFY(it.key().size() + it.value().size() < 256);
        // Every listed instance, hostile or not, must serialise to a JSON object.
        for (const ServiceInfoPtr &s : http.services()) {
            const QByteArray json = s->toJson();
            QVERIFY(QJsonDocument::fromJson(json).isObject());
        }
    }

    // A registration of our own is seen by a browser on another host, with its TXT text; the
    // preflight's own browse sees it too.
    void registrationSeenFromAnotherHost()
    {
        QVERIFY(startAvahi());
        Service own(QStringLiteral("local"), QStringLiteral("_preflight_check._tcp"),
                    QStringLiteral("LocalNetworkPrivacy"), 45678, QStringLiteral("Pexora"));
        QSignalSpy registered(&own, &Service::registeredChanged);
        QSignalSpy established(&own, &Service::established);
        own.registerService();
        QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, 5000);
        QVERIFY(own.isRegistered());
        // Registration is awaited first; established is awaited after it, with a longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(established.size(), 1, 10000);

        const QString log = m_lab->workDir() + QStringLiteral("/watcher.log");
        // The watcher host runs the peer script in browse mode for our type. It logs what it finds
        // one JSON object per line, which the parsing below relies on.
        QVERIFY(m_lab->start(m_watcher,
                             {PXTestLab::python(), peerScript(), QStringLiteral("browse"),
                              QStringLiteral("_preflight_check._tcp.local.")},
                             log));
        // The instance name appears in the log once the watcher has seen it; only then is the log
        // read.
        QVERIFY2(waitForFile(log, "LocalNetworkPrivacy", 15000), "the watcher never saw the registration");
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject found;
        // Later matching lines overwrite earlier ones, so the last record for the instance wins.
        // Lines that are not JSON give empty objects, which fail the name test.
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QLatin1String("name")).toString().startsWith(QLatin1String("LocalNetworkPrivacy.")))
                found = object;
        }
        QCOMPARE(found.value(QLatin1String("name")).toString(),
                 QStringLiteral("LocalNetworkPrivacy._preflight_check._tcp.local."));
        QCOMPARE(found.value(QLatin1String("port")).toInt(), 45678);
        const QJsonObject txt = found.value(QLatin1String("txt")).toObject();
        // The text passed as the registration's last constructor argument shows up as the only TXT
        // key.
        QCOMPARE(txt.keys(), QStringList{QStringLiteral("Pexora")});
        // The watcher settles for the first addresses it hears, of either family.
        const QJsonArray addresses = found.value(QLatin1String("addresses")).toArray();
        QVERIFY2(addresses.contains(QStringLiteral("10.77.0.1")) || addresses.contains(QStringLiteral("fd77::1")),
                 QJsonDocument(found).toJson().constData());

        // This type has no trailing dot, unlike the other browsers, yet it still finds the
        // registration.
        Browser preflight(QStringLiteral("local"), QStringLiteral("_preflight_check._tcp"));
        preflight.start();
        QTRY_VERIFY_WITH_TIMEOUT(named(preflight.services(), QStringLiteral("LocalNetworkPrivacy")), 10000);
    }

    // A daemon that goes away mid-browse is reported like a missing one.
    void daemonLossReportsCouldNotRun()
    {
        QVERIFY(startAvahi());
        Browser http(QStringLiteral("local"), QStringLiteral("_http._tcp."));
        QSignalSpy failed(&http, &Browser::failedToRun);
        http.start();
        QTRY_VERIFY_WITH_TIMEOUT(http.isBrowsing(), 5000);
        // Cleared after stopping so that cleanupTestCase skips it and a later startAvahi starts a
        // fresh responder.
        m_lab->stop(m_avahi);
        m_avahi = 0;
        // Losing the daemon must raise failedToRun exactly as a missing one does.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QVERIFY(http.couldNotRun());
        QVERIFY(!http.isBrowsing());
    }

private:
    // PX_SOURCE_DIR is a compile-time string joined to the literal, giving the path of the peer
    // script in the source tree.
    static QString peerScript() { return QStringLiteral(PX_SOURCE_DIR "/tests/probes/dnssd_peer.py"); }

    // Starts the bus first if none is held, since the responder needs it. A zero handle means
    // failure, so the return value also says whether a responder is running.
    bool startAvahi()
    {
        if (m_avahi)
            return true;
        if (!m_bus)
            m_bus = m_lab->startSystemBus();
        m_avahi = m_bus ? m_lab->startAvahi(QStringLiteral("pxlab")) : 0;
        return m_avahi != 0;
    }

    // Owns the lab. m_camera and m_watcher are copies of its host records, taken because the lab's
    // list can move.
    std::unique_ptr<PXTestLab> m_lab;
    PXTestLab::Host m_camera;
    PXTestLab::Host m_watcher;
    // Handles of the lab's system bus and responder, as the lab returned them; zero means not
    // running.
    qint64 m_bus = 0;
    qint64 m_avahi = 0;
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, whose event loop the QTRY waits spin so that the
// browsers' signals arrive.
QTEST_GUILESS_MAIN(tst_PXDiscoveryLab)
#include "tst_PXDiscoveryLab.moc"
