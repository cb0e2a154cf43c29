/*
 * Tests PXLocalNetwork's interface filtering, its locality checks and its scan-target lists
 * against injected interface lists. setInterfaceSource swaps the system listing for a function
 * returning an optional list of RawInterface, where an empty optional models a failed listing;
 * cleanup passes an empty function after each test. ipv4Interfaces and multicastInterfaces filter
 * the raw list, isLocalHost and isLocalAddress judge a host against the subnets kept and against
 * address ranges, hostAddresses lists a subnet's hosts under a limit, and scanTargets merges
 * interfaces into one ordered target list under its limits.
 */
#include "Pexora/probes/PXLocalNetwork.h"

#include <QTest>

#include <net/if.h>

using Raw = PXLocalNetwork::RawInterface;

namespace {

// The flags an interface needs to be scanned; the rows drop interfaces lacking UP, BROADCAST or
// MULTICAST, or having LOOPBACK or POINTOPOINT.
constexpr unsigned scanFlags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;

Raw v4(const QString &name, const QString &address, const QString &netmask, unsigned flags = scanFlags)
{
    return Raw{name, flags, QHostAddress(address), QHostAddress(netmask)};
}

Raw v6(const QString &name, const QString &address, unsigned flags = scanFlags)
{
    // IPv6 entries get a /64 netmask.
    return Raw{name, flags, QHostAddress(address), QHostAddress(QStringLiteral("ffff:ffff:ffff:ffff::"))};
}

quint32 ip(const char *text)
{
    // Yields the address as a host-order number, the form the expected lists and ranges compare
    // against.
    return QHostAddress(QLatin1String(text)).toIPv4Address();
}

void useInterfaces(const QList<Raw> &list)
{
    // The list is copied into the lambda, so the source keeps returning it after this call.
    PXLocalNetwork::setInterfaceSource([list] { return std::optional<QList<Raw>>(list); });
}

} // namespace

class tst_PXLocalNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { PXLocalNetwork::setInterfaceSource({}); }

    void scanInterfacesFilter()
    {
        // Of these only eth0 and wlan0 survive: the repeat collapses, and lo (loopback), big (/8),
        // down (no UP), p2p (no BROADCAST), zero (0.x address), mc (multicast address), nomask
        // (null netmask), the IPv6 entry and tun0 (POINTOPOINT) are dropped.
        useInterfaces({
            v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0")),
            v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0")), // repeat
            v4(QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), scanFlags | IFF_LOOPBACK),
            v4(QStringLiteral("big"), QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0")),
            v4(QStringLiteral("down"), QStringLiteral("192.168.2.1"), QStringLiteral("255.255.255.0"), IFF_BROADCAST | IFF_RUNNING),
            v4(QStringLiteral("p2p"), QStringLiteral("192.168.3.1"), QStringLiteral("255.255.255.0"), IFF_UP | IFF_RUNNING),
            v4(QStringLiteral("zero"), QStringLiteral("0.1.2.3"), QStringLiteral("255.255.255.0")),
            v4(QStringLiteral("mc"), QStringLiteral("224.0.0.7"), QStringLiteral("255.255.255.0")),
            Raw{QStringLiteral("nomask"), scanFlags, QHostAddress(QStringLiteral("192.168.4.1")), QHostAddress()},
            v6(QStringLiteral("eth0"), QStringLiteral("fe80::1")),
            v4(QStringLiteral("wlan0"), QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0")),
            v4(QStringLiteral("tun0"), QStringLiteral("10.8.0.2"), QStringLiteral("255.255.255.0"), scanFlags | IFF_POINTOPOINT),
        });
        const QList<PXLocalNetwork::IPv4Interface> expected = {
            {QStringLiteral("eth0"), ip("192.168.1.20"), ip("255.255.255.0")},
            {QStringLiteral("wlan0"), ip("10.1.2.3"), ip("255.255.0.0")},
        };
        // Survivors keep their input order.
        QCOMPARE(PXLocalNetwork::ipv4Interfaces(), expected);
    }

    void multicastInterfaces()
    {
        // A name counts once even with both IPv4 and IPv6 entries, an IPv6-only interface still
        // counts, and the /8 wlan0 is kept here though ipv4Interfaces drops it; lo, nomc, noaddr
        // and wg0 are left out.
        useInterfaces({
            v4(QStringLiteral("wlan0"), QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0")),
            v6(QStringLiteral("eth1"), QStringLiteral("fe80::2")),
            v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0")),
            v6(QStringLiteral("eth0"), QStringLiteral("fe80::1")),
            v4(QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"), scanFlags | IFF_LOOPBACK),
            v4(QStringLiteral("nomc"), QStringLiteral("192.168.9.1"), QStringLiteral("255.255.255.0"), IFF_UP | IFF_RUNNING | IFF_BROADCAST),
            Raw{QStringLiteral("noaddr"), scanFlags, QHostAddress(), QHostAddress()},
            v4(QStringLiteral("wg0"), QStringLiteral("10.8.0.2"), QStringLiteral("255.255.255.0"), IFF_UP | IFF_RUNNING | IFF_MULTICAST | IFF_POINTOPOINT),
        });
        // The result is sorted by name, not in input order.
        QCOMPARE(PXLocalNetwork::multicastInterfaces(),
                 (QStringList{QStringLiteral("eth0"), QStringLiteral("eth1"), QStringLiteral("wlan0")}));
    }

    void failingInterfaceListGivesNothing()
    {
        // An empty optional stands for a failed listing.
        PXLocalNetwork::setInterfaceSource([] { return std::optional<QList<Raw>>(); });
        QVERIFY(PXLocalNetwork::ipv4Interfaces().isEmpty());
        QVERIFY(PXLocalNetwork::multicastInterfaces().isEmpty());
        QVERIFY(PXLocalNetwork::scanTargets(1024, 2048).isEmpty());
        // Without a listing no IPv4 address can be matched to a subnet, yet .local names and
        // link-local IPv6 stay local because they need no interfaces.
        QVERIFY(!PXLocalNetwork::isLocalHost(QStringLiteral("192.168.1.5")));
        QVERIFY(PXLocalNetwork::isLocalHost(QStringLiteral("cam.local")));
        QVERIFY(PXLocalNetwork::isLocalHost(QStringLiteral("fe80::1")));
    }

    void locality_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("in /24") << "192.168.1.77" << true;
        QTest::newRow("own address") << "192.168.1.20" << true;
        QTest::newRow("outside /24") << "192.168.2.77" << false;
        QTest::newRow("in /16") << "10.1.200.9" << true;
        // The /8 interface is filtered out, so its range does not make hosts local.
        QTest::newRow("/8 not scanned") << "10.0.0.9" << false;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("loopback v4") << "127.0.0.1" << false;
        QTest::newRow(".local") << "cam.local" << true;
        // Name checks ignore case and a trailing dot.
        QTest::newRow(".local. upper") << "CAM.LOCAL." << true;
        // A single-label name counts as local, but localhost in any case does not.
        QTest::newRow("single label") << "printer" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("localhost") << "localhost" << false;
        QTest::newRow("LocalHost.") << "LocalHost." << false;
        QTest::newRow("dotted name") << "example.com" << false;
        // Brackets and a zone suffix are stripped before the address is judged.
        QTest::newRow("link-local zone bracketed") << "[fe80::1%en0]" << true;
        QTest::newRow("ula upper") << "FD12::1" << true;
        QTest::newRow("fc00::/7 low") << "fc00::1" << true;
        QTest::newRow("documentation v6") << "2001:db8::1" << false;
        // An IPv4-mapped address is not local even when the IPv4 part is inside the subnet.
        QTest::newRow("v4-mapped") << "::ffff:192.168.1.5" << false;
        QTest::newRow("loopback v6") << "[::1]" << false;
        // fec0::1 lies outside fe80::/10, so it is not link-local.
        QTest::newRow("fec0 not link-local") << "fec0::1" << false;
        QTest::newRow("garbage") << "not an address:" << false;
    }

    void locality()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        useInterfaces({
            v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0")),
            v4(QStringLiteral("wlan0"), QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0")),
            v4(QStringLiteral("big"), QStringLiteral("10.0.0.5"), QStringLiteral("255.0.0.0")),
        });
        QCOMPARE(PXLocalNetwork::isLocalHost(host), local);
    }

    void resolvedAddressLocality_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("subnet") << "192.168.1.9" << true;
        QTest::newRow("public") << "93.184.216.34" << false;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("link-local v6") << "fe80::5" << true;
        QTest::newRow("loopback v6") << "::1" << false;
        QTest::newRow("global v6") << "2a00::1" << false;
    }

    // A name passes the name test only; the address it resolves to must pass on its own.
    void resolvedAddressLocality()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        useInterfaces({v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"))});
        // Only subnet membership and link-local or unique-local ranges count here; names play no
        // part.
        QCOMPARE(PXLocalNetwork::isLocalAddress(QHostAddress(address)), local);
        // A null address is never local.
        QVERIFY(!PXLocalNetwork::isLocalAddress(QHostAddress()));
    }

    void hostAddressesOfSlash24()
    {
        // A /24 has 254 hosts, .1 to .254; network and broadcast addresses are left out, but the
        // interface's own address stays in.
        const QList<quint32> hosts = PXLocalNetwork::hostAddresses(ip("192.168.1.20"), ip("255.255.255.0"), 1024);
        QCOMPARE(hosts.size(), 254);
        QCOMPARE(hosts.first(), ip("192.168.1.1"));
        QCOMPARE(hosts.last(), ip("192.168.1.254"));
    }

    void hostAddressesOfSlash16WithinBudget()
    {
        // A /16 has 65534 hosts, so the limit of 1024 applies; the list covers the own /24 and the
        // first 32 hosts, then spreads the rest across the subnet.
        const QList<quint32> hosts = PXLocalNetwork::hostAddresses(ip("10.1.2.3"), ip("255.255.0.0"), 1024);
        QCOMPARE(hosts.size(), 1024);
        const QSet<quint32> distinct(hosts.begin(), hosts.end());
        QCOMPARE(distinct.size(), 1024);
        for (quint32 a = ip("10.1.2.0"); a <= ip("10.1.2.255"); ++a)
            QVERIFY(distinct.contains(a));
        for (quint32 a = ip("10.1.0.1"); a <= ip("10.1.0.32"); ++a)
            QVERIFY(distinct.contains(a));
        // The even spread reaches the far end of the subnet.
        QVERIFY(std::any_of(hosts.begin(), hosts.end(), [](quint32 a) { return a >= ip("10.1.250.0"); }));
        for (quint32 a : hosts)
            QVERIFY(a >= ip("10.1.0.1") && a <= ip("10.1.255.254"));
    }

    void hostAddressesDegenerate_data()
    {
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<int>("limit");
        // /31 and /32 yield no hosts, and a limit of zero or below yields none either.
        QTest::newRow("/31") << "255.255.255.254" << 10;
        QTest::newRow("/32") << "255.255.255.255" << 10;
        QTest::newRow("limit 0") << "255.255.255.0" << 0;
        QTest::newRow("negative limit") << "255.255.255.0" << -5;
    }

    void hostAddressesDegenerate()
    {
        QFETCH(QString, netmask);
        QFETCH(int, limit);
        QVERIFY(PXLocalNetwork::hostAddresses(ip("192.168.1.20"), QHostAddress(netmask).toIPv4Address(), limit).isEmpty());
    }

    void scanTargetsOfOneSlash24()
    {
        useInterfaces({v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"))});
        const QStringList targets = PXLocalNetwork::scanTargets(1024, 2048);
        // 254 hosts minus the interface's own address gives 253, in ascending order.
        QCOMPARE(targets.size(), 253);
        QVERIFY(!targets.contains(QStringLiteral("192.168.1.20")));
        QCOMPARE(targets.first(), QStringLiteral("192.168.1.1"));
        QCOMPARE(targets.at(1), QStringLiteral("192.168.1.2"));
        QCOMPARE(targets.last(), QStringLiteral("192.168.1.254"));
    }

    void scanTargetsSmallBudget()
    {
        useInterfaces({v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"))});
        const QStringList targets = PXLocalNetwork::scanTargets(1024, 32);
        // A budget of 32 gives 31 or 32 targets, depending on whether the own address fell inside
        // the sample before being removed.
        QVERIFY(targets.size() <= 32 && targets.size() >= 31);
        QVERIFY(!targets.contains(QStringLiteral("192.168.1.20")));
        QStringList sorted = targets;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return QHostAddress(a).toIPv4Address() < QHostAddress(b).toIPv4Address();
        });
        QCOMPARE(targets, sorted);
        for (const QString &t : targets)
            QVERIFY(t.startsWith(QLatin1String("192.168.1.")));
    }

    void interfaceOrder()
    {
        // Ordinary before link-local, smaller before larger; the total budget goes to the first.
        useInterfaces({
            v4(QStringLiteral("ll"), QStringLiteral("169.254.10.10"), QStringLiteral("255.255.0.0")),
            v4(QStringLiteral("big"), QStringLiteral("10.0.0.10"), QStringLiteral("255.255.0.0")),
        });
        QStringList targets = PXLocalNetwork::scanTargets(1024, 1000);
        QCOMPARE(std::count_if(targets.begin(), targets.end(), [](const QString &t) { return t.startsWith(QLatin1String("10.0.")); }), 999);

        useInterfaces({
            v4(QStringLiteral("wide"), QStringLiteral("172.16.4.1"), QStringLiteral("255.255.252.0")),
            v4(QStringLiteral("narrow"), QStringLiteral("192.168.7.1"), QStringLiteral("255.255.255.0")),
        });
        // The /24 (254 hosts) comes before the /22 (1022 hosts), so a total of 254 all goes to it,
        // and removing its own address leaves 253.
        targets = PXLocalNetwork::scanTargets(1024, 254);
        QVERIFY(targets.size() <= 254);
        QCOMPARE(targets.count(QStringLiteral("192.168.7.1")), 0);
        QCOMPARE(std::count_if(targets.begin(), targets.end(), [](const QString &t) { return t.startsWith(QLatin1String("192.168.7.")); }), 253);
    }

    void twoInterfacesOnOneSubnet()
    {
        useInterfaces({
            v4(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0")),
            v4(QStringLiteral("wlan0"), QStringLiteral("192.168.1.21"), QStringLiteral("255.255.255.0")),
        });
        const QStringList targets = PXLocalNetwork::scanTargets(1024, 2048);
        // The shared /24 is listed once with all 254 hosts; each interface's own address stays in
        // because it is a host of the other, and appears only once.
        QCOMPARE(targets.size(), 254);
        QCOMPARE(targets.count(QStringLiteral("192.168.1.20")), 1);
        QCOMPARE(targets.count(QStringLiteral("192.168.1.21")), 1);
    }

    void slash31ContributesNothing()
    {
        useInterfaces({v4(QStringLiteral("p2p"), QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.254"))});
        // A /31 has no host range, so it contributes no targets.
        QVERIFY(PXLocalNetwork::scanTargets(1024, 2048).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PXLocalNetwork)
#include "tst_PXLocalNetwork.moc"
