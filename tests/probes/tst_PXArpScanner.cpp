/*
 * Tests PXArpScanner's two static filters and its sweep lifecycle without touching a real network.
 * isHostAddress and servicesFromTable are checked row by row against fixed subnets. The sweep
 * tests use setTableSource to swap the neighbour-table read for a lambda that counts its calls.
 * They then drive start and stop and count servicesChanged, finished and the completion callbacks.
 * The helpers in the anonymous namespace build input entries, subnets and expected services.
 */
#include "Pexora/probes/PXArpScanner.h"

#include "Pexora/probes/PXVendorRegistry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

using Entries = QList<PXNeighbourTable::Entry>;
using Subnets = QList<PXLocalNetwork::IPv4Interface>;
using Services = QList<PXArpService>;

// ifindex defaults to 2, so a row only needs to pass it where it must differ, as in the "later
// entry wins" row.
PXNeighbourTable::Entry entry(const char *address, const char *mac, int ifindex = 2)
{
    return {QString::fromLatin1(address), QString::fromLatin1(mac), ifindex};
}

quint32 v4(const char *text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

PXLocalNetwork::IPv4Interface subnet(const char *address, const char *netmask)
{
    return {QStringLiteral("eth0"), v4(address), v4(netmask)};
}

// Expected vendors come from the same vendorForMAC lookup rather than hard-coded names, so rows
// hold whether or not the registry knows a prefix; callers pass the MAC already upper-cased.
PXArpService service(const char *address, const char *mac)
{
    PXArpService s;
    s.addr = QString::fromLatin1(address);
    s.macAddress = QString::fromLatin1(mac);
    // Dereferencing is sound here because macAddress was assigned on the line above.
    const QString vendor = vendorForMAC(*s.macAddress);
    if (!vendor.isNull())
        s.vendor = vendor;
    return s;
}

} // namespace

class tst_PXArpScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isHostAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("host");

        QTest::newRow("host") << "192.168.1.7" << true;
        QTest::newRow("own address") << "192.168.1.20" << true;
        QTest::newRow("host of another subnet") << "10.9.255.254" << true;
        QTest::newRow("mDNS group") << "224.0.0.251" << false;
        QTest::newRow("SSDP group") << "239.255.255.250" << false;
        QTest::newRow("other multicast") << "226.1.1.1" << false;
        QTest::newRow("top of multicast") << "239.255.255.255" << false;
        QTest::newRow("limited broadcast") << "255.255.255.255" << false;
        QTest::newRow("subnet broadcast") << "192.168.1.255" << false;
        QTest::newRow("network address") << "192.168.1.0" << false;
        QTest::newRow("broadcast of a /16") << "10.9.255.255" << false;
        QTest::newRow("x.x.x.255 inside a /16") << "10.9.1.255" << true;
        QTest::newRow("both ends of a /31 are hosts") << "172.16.0.0" << true;
        QTest::newRow("unspecified") << "0.0.0.0" << false;
        // Only the network and broadcast addresses of listed subnets are excluded, so .255 outside
        // all three subnets still counts as a host.
        QTest::newRow("outside every subnet") << "203.0.113.255" << true;
    }

    void isHostAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, host);
        const Subnets subnets{subnet("192.168.1.20", "255.255.255.0"), subnet("10.9.0.4", "255.255.0.0"),
                              subnet("172.16.0.1", "255.255.255.254")};
        QCOMPARE(PXArpScanner::isHostAddress(QHostAddress(address).toIPv4Address(), subnets), host);
    }

    void servicesFromTable_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<Services>("services");

        QTest::newRow("empty") << Entries{} << Services{};
        QTest::newRow("MAC upper-cased with its vendor")
            << Entries{entry("192.168.1.7", "b8:a4:4f:01:02:03")} << Services{service("192.168.1.7", "B8:A4:4F:01:02:03")};
        QTest::newRow("numeric order") << Entries{entry("192.168.1.10", "02:00:00:00:00:0a"),
                                                  entry("192.168.1.9", "02:00:00:00:00:09"),
                                                  entry("192.168.1.100", "02:00:00:00:00:64")}
                                       << Services{service("192.168.1.9", "02:00:00:00:00:09"),
                                                   service("192.168.1.10", "02:00:00:00:00:0A"),
                                                   service("192.168.1.100", "02:00:00:00:00:64")};
        // Same address on ifindex 2 and then 3: only the second MAC may appear, and only once.
        QTest::newRow("later entry for an address wins")
            << Entries{entry("192.168.1.7", "02:00:00:00:00:01", 2), entry("192.168.1.7", "02:00:00:00:00:02", 3)}
            << Services{service("192.168.1.7", "02:00:00:00:00:02")};
        QTest::newRow("multicast, broadcast and network dropped")
            << Entries{entry("224.0.0.251", "01:00:5e:00:00:fb"), entry("239.255.255.250", "01:00:5e:7f:ff:fa"),
                       entry("226.1.1.1", "01:00:5e:01:01:01"), entry("192.168.1.255", "ff:ff:ff:ff:ff:ff"),
                       entry("255.255.255.255", "ff:ff:ff:ff:ff:ff"), entry("192.168.1.0", "02:00:00:00:00:00"),
                       entry("192.168.1.5", "02:00:00:00:00:05")}
            << Services{service("192.168.1.5", "02:00:00:00:00:05")};
        QTest::newRow("unknown vendor absent")
            << Entries{entry("192.168.1.5", "02:00:00:00:00:05")} << Services{service("192.168.1.5", "02:00:00:00:00:05")};
        // "192.168.1" has three octets, so the entry yields no service at all.
        QTest::newRow("not an address") << Entries{entry("192.168.1", "02:00:00:00:00:05")} << Services{};
    }

    void servicesFromTable()
    {
        QFETCH(Entries, entries);
        QFETCH(Services, services);
        const Subnets subnets{subnet("192.168.1.20", "255.255.255.0")};
        QCOMPARE(PXArpScanner::servicesFromTable(entries, subnets), services);
    }

    void vendorOfListedService()
    {
        const Services services =
            PXArpScanner::servicesFromTable({entry("192.168.1.7", "b8:a4:4f:01:02:03"), entry("192.168.1.8", "02:00:00:00:00:01")}, {});
        QCOMPARE(services.size(), 2);
        QVERIFY(services[0].vendor.has_value());
        // The b8:a4:4f prefix is expected to have a non-empty vendor, while the locally
        // administered 02:… MAC has none at all.
        QVERIFY(!services[0].vendor->isEmpty());
        QVERIFY(!services[1].vendor.has_value());
    }

    // The test runs in a namespace with loopback alone: no interface to sweep, so the sweep reads
    // the table, pauses, reads again and completes.
    void sweepWithoutTargets()
    {
        // The test is only meaningful when no sweep targets exist, so this precondition is checked
        // first.
        QVERIFY(PXLocalNetwork::scanTargets(1024, 2048).isEmpty());
        PXArpScanner scanner;
        std::atomic<int> reads{0};
        scanner.setTableSource([&reads] {
            ++reads;
            return std::optional<Entries>(Entries{entry("192.168.1.7", "02:00:00:00:00:07")});
        });
        QSignalSpy lists(&scanner, &PXArpScanner::servicesChanged);
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        std::atomic<int> completions{0};
        QElapsedTimer clock;
        clock.start();
        scanner.start([&completions] { ++completions; });
        QVERIFY(finished.wait(5000));
        // With the default Config, the pause between the two table reads must take at least 450
        // ms.
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(completions.load(), 1);
        QCOMPARE(reads.load(), 2);
        // The first emission is empty because it comes before any read, and the last one carries
        // the single table entry.
        QCOMPARE(lists.size(), 3);
        QCOMPARE(lists.at(0).at(0).value<Services>(), Services{});
        QCOMPARE(lists.at(2).at(0).value<Services>().size(), 1);
        QCOMPARE(scanner.resultGood().size(), 1);
        QVERIFY(!scanner.isScanning());
    }

    void failedReadYieldsEmptyList()
    {
        PXArpScanner scanner;
        // An empty optional stands for a failed read: the sweep still finishes, and every emission
        // is an empty list.
        scanner.setTableSource([] { return std::optional<Entries>(); });
        QSignalSpy lists(&scanner, &PXArpScanner::servicesChanged);
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        scanner.start();
        QVERIFY(finished.wait(5000));
        QCOMPARE(lists.size(), 3);
        for (const QList<QVariant> &list : lists)
            QCOMPARE(list.at(0).value<Services>(), Services{});
    }

    void secondStartRefused()
    {
        PXArpScanner scanner;
        scanner.setTableSource([] { return std::optional<Entries>(Entries{}); });
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        std::atomic<int> first{0};
        std::atomic<int> second{0};
        scanner.start([&first] { ++first; });
        // A start while scanning is refused, so this callback must never run and finished fires
        // only once.
        scanner.start([&second] { ++second; });
        QVERIFY(finished.wait(5000));
        // The extra 700 ms leaves room for a stray second completion or finished signal to show
        // up.
        QTest::qWait(700);
        QCOMPARE(first.load(), 1);
        QCOMPARE(second.load(), 0);
        QCOMPARE(finished.size(), 1);
    }

    void stopEndsSweepWithOneCompletion()
    {
        // A long closing pause, so that the stop surely lands within the sweep.
        PXArpScanner::Config config;
        config.closingPauseMs = 5000;
        PXArpScanner scanner(config);
        std::atomic<int> reads{0};
        scanner.setTableSource([&reads] {
            ++reads;
            return std::optional<Entries>(Entries{});
        });
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        std::atomic<int> completions{0};
        scanner.start([&completions] { ++completions; });
        // Waiting for the first read ensures the stop lands after the sweep has begun, inside the
        // 5 s closing pause.
        QTRY_COMPARE(reads.load(), 1);
        QElapsedTimer clock;
        clock.start();
        scanner.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2000);
        // Ending well under the 5000 ms pause shows that stop cuts the pause short instead of
        // waiting it out.
        QVERIFY(clock.elapsed() < 2000);
        // The short wait would catch a late, duplicate completion.
        QTest::qWait(200);
        QCOMPARE(completions.load(), 1);
        QCOMPARE(finished.size(), 1);
        // Neither the closing pause nor its read followed.
        QCOMPARE(reads.load(), 1);
        QVERIFY(!scanner.isScanning());

        // A stopped scanner starts again.
        scanner.start([&completions] { ++completions; });
        // The second run's first read proves it really started again after the stop.
        QTRY_COMPARE(reads.load(), 2);
        QVERIFY(scanner.isScanning());
        scanner.stop();
        // A stop during the second run also calls its callback, which brings the shared count to
        // 2.
        QTRY_COMPARE_WITH_TIMEOUT(completions.load(), 2, 2000);
    }

    void releaseDuringSweepCallsNothing()
    {
        std::atomic<int> completions{0};
        {
            // A closing pause far longer than the wait, so the sweep is surely still running when
            // the scanner goes, however slow the machine.
            PXArpScanner::Config config;
            config.closingPauseMs = 60000;
            PXArpScanner scanner(config);
            scanner.setTableSource([] { return std::optional<Entries>(Entries{}); });
            scanner.start([&completions] { ++completions; });
            // 50 ms lets the sweep begin before the scanner is destroyed at the end of the block.
            QTest::qWait(50);
        }
        // Destroying a scanner mid-sweep must call no completion; completions outlives the
        // scanner, so reading it here is valid.
        QCOMPARE(completions.load(), 0);
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication event loop, which the signal spies, qWait and QTRY
// macros need.
QTEST_GUILESS_MAIN(tst_PXArpScanner)
#include "tst_PXArpScanner.moc"
