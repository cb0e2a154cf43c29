// The system path monitor in a namespace of its own, joined to a lab host: links going down and up,
// the default route removed and restored, over IPv4 and IPv6; once through rtnetlink and once
// through the default-route check that stands in where rtnetlink cannot be used.

#include "PXEventWait.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include "QuorixDevice/NetworkConnectivity.h"
#include "QuorixDevice/RtnetlinkPathMonitor.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

#include <pthread.h>

using namespace std::chrono_literals;

namespace {

// Same addresses as the gateway host added in initTestCase; every default route in these cases
// goes through one of them.
const QString gatewayV4 = QStringLiteral("10.77.0.10");
const QString gatewayV6 = QStringLiteral("fd77::10");

// Runs `ip` with the given arguments through the lab. Callers treat 0 as success.
int ip(const QStringList &args)
{
    return PXTestLab::run(QStringList{QStringLiteral("ip")} + args);
}

// Answers as they arrive on the monitor's thread, and the thread they arrived on.
struct Reports {
    // Guards every field. add runs on the monitor's thread while the test thread polls list().
    mutable std::mutex mutex;
    QList<bool> values;
    QString threadName;
    // Stays true once any report arrives on the creating thread. firstAnswer expects it to stay
    // false.
    bool onCallerThread = false;
    // Set when Reports is constructed, so it is the test thread that declares it.
    QThread *caller = QThread::currentThread();

    void add(bool value)
    {
        // Zeroed so that the name is terminated even if pthread_getname_np writes nothing. It is
        // read before taking the lock.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        const std::lock_guard lock(mutex);
        values.append(value);
        // Holds only the last report's thread name.
        threadName = QString::fromLatin1(name);
        onCallerThread = onCallerThread || QThread::currentThread() == caller;
    }
    QList<bool> list() const
    {
        const std::lock_guard lock(mutex);
        return values;
    }
};

// The two variants differ only in useNetlink. Both get the same 100 ms fallback interval.
RtnetlinkPathMonitor::Options optionsFor(bool netlink)
{
    RtnetlinkPathMonitor::Options options;
    options.useNetlink = netlink;
    options.fallbackInterval = 100ms;
    return options;
}

} // namespace

class tst_NetworkConnectivityLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstAnswer_data();
    void firstAnswer();
    void followsThePath_data();
    void followsThePath();
    void routeForms_data();
    void routeForms();
    void stopFromAnUpdate();
    void defaultRouteCheck_data();
    void defaultRouteCheck();

private:
    PXTestLab m_lab;
};

void tst_NetworkConnectivityLab::initTestCase()
{
    QString why;
    // Every case rewrites links and routes, so the whole test is skipped outside an isolated
    // namespace.
    if (!PXTestLab::isIsolatedNamespace(&why))
        PX_LAB_UNAVAILABLE(why);
    // The self end gets an IPv4 address, a MAC and an IPv6 address. The gateway host sits on the
    // same two subnets.
    QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"), QStringLiteral("fd77::1/64")),
             qPrintable(m_lab.errorString()));
    QVERIFY2(m_lab.addHost({QStringLiteral("gateway"), QStringLiteral("10.77.0.10/24"), QStringLiteral("02:50:58:00:00:10"),
                            QStringLiteral("fd77::10/64")}),
             qPrintable(m_lab.errorString()));
}

// Every case starts with the lab's links up and no default route of either family.
void tst_NetworkConnectivityLab::init()
{
    // Brings the far end of the self link back up first; followsThePath takes both this end and
    // its peer (the self interface name plus 'b') down, and each case must start with both up.
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), m_lab.selfInterface() + QLatin1Char('b'), QStringLiteral("up")}), 0);
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), m_lab.selfInterface(), QStringLiteral("up")}), 0);
    // `replace` works whether or not the address is still present. `nodad` skips duplicate address
    // detection, so the address is usable at once.
    QCOMPARE(ip({QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("replace"), QStringLiteral("fd77::1/64"),
                 QStringLiteral("dev"), m_lab.selfInterface(), QStringLiteral("nodad")}),
             0);
    // Nexthop objects first: removing one removes the routes through it.
    QCOMPARE(ip({QStringLiteral("nexthop"), QStringLiteral("flush")}), 0);
    for (const char *family : {"-4", "-6"}) {
        const QString all = QLatin1String(family[1] == '4' ? "0.0.0.0/0" : "::/0");
        QCOMPARE(ip({QLatin1String(family), QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("exact"), all}), 0);
    }
    // Confirms through the real /proc/net that no default route survived the flushes.
    QVERIFY(!RtnetlinkPathMonitor::defaultRouteInProc(QStringLiteral("/proc/net")));
}

void tst_NetworkConnectivityLab::firstAnswer_data()
{
    QTest::addColumn<bool>("netlink");
    QTest::addColumn<bool>("route");
    QTest::newRow("rtnetlink, no route") << true << false;
    QTest::newRow("rtnetlink, default route") << true << true;
    QTest::newRow("route check, no route") << false << false;
    QTest::newRow("route check, default route") << false << true;
}

void tst_NetworkConnectivityLab::firstAnswer()
{
    QFETCH(bool, netlink);
    QFETCH(bool, route);
    // The route is in place before the monitor starts, so the first answer reflects the starting
    // state.
    if (route)
        QVERIFY(m_lab.setDefaultRoute(gatewayV4));
    Reports reports;
    RtnetlinkPathMonitor monitor(optionsFor(netlink));

    monitor.start([&](bool usable) { reports.add(usable); });

    // Comparing whole lists demands exactly one report equal to `route`; a second report would
    // fail.
    QTRY_COMPARE_WITH_TIMEOUT(reports.list(), QList<bool>{route}, 10000);
    monitor.cancel();
    // Answers must come from a thread named "network-path" and never from the thread that created
    // Reports.
    QCOMPARE(reports.threadName, QStringLiteral("network-path"));
    QVERIFY(!reports.onCallerThread);
}

void tst_NetworkConnectivityLab::followsThePath_data()
{
    QTest::addColumn<bool>("netlink");
    QTest::newRow("rtnetlink") << true;
    QTest::newRow("default-route check") << false;
}

void tst_NetworkConnectivityLab::followsThePath()
{
    QFETCH(bool, netlink);
    const QString self = m_lab.selfInterface();
    const QString peer = self + QLatin1Char('b');
    Reports reports;
    // NetworkConnectivity builds its monitor through this factory; `netlink` is captured by value.
    NetworkConnectivity connectivity([netlink] { return std::make_unique<RtnetlinkPathMonitor>(optionsFor(netlink)); });
    connectivity.start([&](bool online) { reports.add(online); });
    QList<bool> expected;
    // The next report is `online`, and the answer reads the same.
    const auto reported = [&](bool online) {
        expected.append(online);
        // Exact list equality catches a missing or duplicated report. The synchronous isOnline()
        // must then agree with the last report.
        return PXEventWait::until([&] { return reports.list() == expected; }, 10000) && connectivity.isOnline() == online;
    };

    // No default route yet: offline, as at the start, so nothing is reported.
    PXEventWait::turn(300);
    // Starting offline with no route produces no report; only changes are reported.
    QVERIFY(reports.list().isEmpty());

    QVERIFY(m_lab.setDefaultRoute(gatewayV4));
    QVERIFY(reported(true));
    // The far end of the link goes down: no carrier, the route stays but leads nowhere.
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("down")}), 0);
    QVERIFY(reported(false));
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")}), 0);
    QVERIFY(reported(true));
    // Without -6 this removes the IPv4 default, leaving no default of either family.
    QCOMPARE(ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}), 0);
    QVERIFY(reported(false));
    QCOMPARE(ip({QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                 QStringLiteral("via"), gatewayV6, QStringLiteral("dev"), self}),
             0);
    // An IPv6 default alone counts as online.
    QVERIFY(reported(true));
    QCOMPARE(ip({QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}), 0);
    QVERIFY(reported(false));
    QVERIFY(m_lab.setDefaultRoute(gatewayV4));
    QVERIFY(reported(true));
    // Taking the link itself down removes its routes; bringing it up does not restore the default.
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), self, QStringLiteral("down")}), 0);
    QVERIFY(reported(false));
    QCOMPARE(ip({QStringLiteral("link"), QStringLiteral("set"), self, QStringLiteral("up")}), 0);
    // No default route came back with the link, so no report is expected.
    PXEventWait::turn(300);
    QCOMPARE(reports.list(), expected);
    QVERIFY(m_lab.setDefaultRoute(gatewayV4));
    QVERIFY(reported(true));

    // After stop, removing the route must report nothing, and isOnline() keeps its last value,
    // true.
    connectivity.stop();
    QCOMPARE(ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}), 0);
    PXEventWait::turn(300);
    QCOMPARE(reports.list(), expected);
    QVERIFY(connectivity.isOnline());
}

void tst_NetworkConnectivityLab::routeForms_data()
{
    // Commands run in order. `undo` runs on leaving the case, even after a failed check.
    QTest::addColumn<QList<QStringList>>("commands");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QStringList>("undo");
    // Rows name the device "pxself" directly rather than asking the lab for it.
    const auto args = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("multipath") << QList<QStringList>{args("route add default nexthop via 10.77.0.10 dev pxself nexthop via 10.77.0.11 dev pxself")}
                               << true << QStringList();
    // init's `nexthop flush` removes this object and with it the route through it.
    QTest::newRow("nexthop object") << QList<QStringList>{args("nexthop add id 7 via 10.77.0.10 dev pxself"),
                                                          args("route add default nhid 7")}
                                    << true << QStringList();
    // Policy routing (a VPN's own table, say) counts: offline by mistake would hold every request back.
    QTest::newRow("another table") << QList<QStringList>{args("route add default via 10.77.0.10 dev pxself table 100")} << true
                                   << args("route del default table 100");
    // Blackhole and unreachable defaults are default routes that lead nowhere; both must read as
    // unusable.
    QTest::newRow("blackhole") << QList<QStringList>{args("route add blackhole default")} << false << QStringList();
    QTest::newRow("unreachable ipv6") << QList<QStringList>{args("-6 route add unreachable default")} << false
                                      << QStringList();
}

void tst_NetworkConnectivityLab::routeForms()
{
    QFETCH(QList<QStringList>, commands);
    QFETCH(bool, usable);
    QFETCH(QStringList, undo);
    // Removes the table-100 route even if the comparison below fails.
    const auto undoLater = qScopeGuard([&] {
        if (!undo.isEmpty())
            ip(undo);
    });
    for (const QStringList &command : commands)
        QCOMPARE(ip(command), 0);
    Reports reports;
    // Only the rtnetlink variant is checked against these route forms.
    RtnetlinkPathMonitor monitor(optionsFor(true));
    monitor.start([&](bool value) { reports.add(value); });
    QTRY_COMPARE_WITH_TIMEOUT(reports.list(), QList<bool>{usable}, 10000);
}

void tst_NetworkConnectivityLab::stopFromAnUpdate()
{
    // The owner may stop monitoring from its own change handler, on the monitor's thread.
    Reports reports;
    NetworkConnectivity connectivity;
    // stop() is called from inside the handler, on the monitor's thread.
    connectivity.start([&](bool online) {
        reports.add(online);
        connectivity.stop();
    });
    QVERIFY(m_lab.setDefaultRoute(gatewayV4));
    QTRY_COMPARE_WITH_TIMEOUT(reports.list(), QList<bool>{true}, 10000);
    QCOMPARE(ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}), 0);
    PXEventWait::turn(300);
    // After stopping inside its first report, the monitor reports nothing more, even though the
    // route was removed.
    QCOMPARE(reports.list(), QList<bool>{true});
}

void tst_NetworkConnectivityLab::defaultRouteCheck_data()
{
    QTest::addColumn<QByteArray>("ipv4");
    QTest::addColumn<QByteArray>("ipv6");
    QTest::addColumn<bool>("usable");

    // Rows are written in the text formats of /proc/net/route and /proc/net/ipv6_route. The check
    // reads files named "route" and "ipv6_route" in the directory it is given.
    const QByteArray v4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray v4Connected = "pxself\t00004D0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray v6Unreachable =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
        "ffffffff 00000001 00000000 00200200       lo\n";
    QTest::newRow("ipv4 default") << v4Header + v4Connected + "pxself\t00000000\t0A004D0A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                  << QByteArray() << true;
    // Subnet routes and an unreachable IPv6 entry on lo, without a usable default, give false.
    QTest::newRow("connected routes only") << v4Header + v4Connected << v6Unreachable << false;
    // A default row naming an interface that does not exist gives false.
    QTest::newRow("ipv4 default, link missing")
        << v4Header + "nosuch0\t00000000\t0A004D0A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" << QByteArray() << false;
    QTest::newRow("ipv4 reject default") << v4Header + "pxself\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
                                         << QByteArray() << false;
    QTest::newRow("ipv6 default") << v4Header
                                  << v6Unreachable
                                         + "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                           "fd770000000000000000000000000010 00000400 00000001 00000000 00000003   pxself\n"
                                  << true;
    // An empty IPv4 file still counts as readable; only the IPv6 table is judged.
    QTest::newRow("ipv6 unreachable default") << QByteArray() << v6Unreachable << false;
}

void tst_NetworkConnectivityLab::defaultRouteCheck()
{
    QFETCH(QByteArray, ipv4);
    QFETCH(QByteArray, ipv6);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both files are written every time, including empty ones, so both always exist.
    for (const auto &[name, contents] : {std::pair(QStringLiteral("route"), ipv4), std::pair(QStringLiteral("ipv6_route"), ipv6)}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    bool readable = false;
    // `readable` must be true whenever the files could be opened, whatever the answer.
    QCOMPARE(RtnetlinkPathMonitor::defaultRouteInProc(dir.path(), &readable), usable);
    QVERIFY(readable);
    // A directory that does not exist gives false and resets `readable` to false.
    QVERIFY(!RtnetlinkPathMonitor::defaultRouteInProc(dir.filePath(QStringLiteral("none")), &readable));
    QVERIFY(!readable);
}

QTEST_GUILESS_MAIN(tst_NetworkConnectivityLab)
#include "tst_NetworkConnectivityLab.moc"
