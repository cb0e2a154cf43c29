#include "Pexora/probes/PXArpScanner.h"

#include "Pexora/probes/PXVendorRegistry.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using Services = QList<PXArpService>;

struct LabHost {
    const char *address;
    const char *mac;
    const char *vendor; // null: none
};

// MACs under real IEEE assignments, so the vendor registry names them, and one locally
// administered address that it cannot name.
const LabHost labHosts[] = {
    {"10.77.0.10", "B8:A4:4F:00:00:10", "Axis Communications AB"},
    {"10.77.0.11", "44:47:CC:00:00:11", "Hangzhou Hikvision Digital Technology Co.,Ltd."},
    {"10.77.0.9", "08:ED:ED:00:00:09", "Zhejiang Dahua Technology Co., Ltd."},
    {"10.77.0.200", "02:50:58:00:00:C8", nullptr},
};

// Neighbour entries that are no hosts at all, as the kernel may hold them.
const char *const nonHosts[][2] = {
    {"10.77.0.255", "ff:ff:ff:ff:ff:ff"},     {"10.77.0.0", "02:00:00:00:00:00"},
    {"224.0.0.251", "01:00:5e:00:00:fb"},     {"239.255.255.250", "01:00:5e:7f:ff:fa"},
    {"226.1.1.1", "01:00:5e:01:01:01"},       {"255.255.255.255", "ff:ff:ff:ff:ff:ff"},
};

} // namespace

class tst_PXArpScannerLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!PXTestLab::isIsolatedNamespace(&why))
            PX_LAB_UNAVAILABLE(why);
        m_lab = std::make_unique<PXTestLab>();
        QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24")), qPrintable(m_lab->errorString()));
        for (const LabHost &host : labHosts) {
            PXTestLab::HostSpec spec;
            spec.ipv4 = QString::fromLatin1(host.address) + QStringLiteral("/24");
            spec.mac = QString::fromLatin1(host.mac);
            QVERIFY2(m_lab->addHost(spec), qPrintable(m_lab->errorString()));
        }
        for (const auto &entry : nonHosts) {
            QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("add"),
                                     QString::fromLatin1(entry[0]), QStringLiteral("lladdr"), QString::fromLatin1(entry[1]),
                                     QStringLiteral("nud"), QStringLiteral("permanent"), QStringLiteral("dev"),
                                     m_lab->selfInterface()}),
                     0);
        }
        // A neighbour still being resolved has no hardware address to list.
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("add"),
                                 QStringLiteral("10.77.0.77"), QStringLiteral("nud"), QStringLiteral("incomplete"),
                                 QStringLiteral("dev"), m_lab->selfInterface()}),
                 0);
    }

    void cleanupTestCase() { m_lab.reset(); }

    // The sweep primes the table: hosts it never talked to are listed afterwards, each once, with
    // its upper-case MAC and vendor, in address order; the non-hosts are not.
    void sweepListsLabHosts()
    {
        PXArpScanner scanner;
        QSignalSpy lists(&scanner, &PXArpScanner::servicesChanged);
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        std::atomic<int> completions{0};
        QElapsedTimer clock;
        clock.start();
        scanner.start([&completions] { ++completions; });
        QVERIFY(finished.wait(15000));
        qInfo("sweep of a /24 took %lld ms", clock.elapsed());
        QCOMPARE(completions.load(), 1);

        QVERIFY(lists.size() >= 3);
        QCOMPARE(lists.first().at(0).value<Services>(), Services{});
        for (const QList<QVariant> &list : lists) {
            for (const PXArpService &service : list.at(0).value<Services>()) {
                for (const auto &entry : nonHosts)
                    QVERIFY2(service.addr != QLatin1String(entry[0]), qPrintable(service.addr));
            }
        }

        Services expected;
        for (const char *address : {"10.77.0.9", "10.77.0.10", "10.77.0.11", "10.77.0.200"}) {
            for (const LabHost &host : labHosts) {
                if (qstrcmp(host.address, address) != 0)
                    continue;
                PXArpService service;
                service.addr = QString::fromLatin1(host.address);
                service.macAddress = QString::fromLatin1(host.mac);
                if (host.vendor)
                    service.vendor = QString::fromUtf8(host.vendor);
                expected.append(service);
            }
        }
        const Services last = lists.last().at(0).value<Services>();
        QCOMPARE(last, expected);
        QCOMPARE(scanner.resultGood(), expected);
    }

    // A host is listed the moment its neighbour entry resolves, long before the end-of-chunk read:
    // here the reads show nothing at all and the chunk lasts far longer than the wait, so only the
    // kernel's notifications can list anyone. They pass the same filters as the reads.
    void listedFromNeighbourEvents()
    {
        // Unresolved again, so the sweep's pokes make the kernel resolve every lab host anew.
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("neigh"), QStringLiteral("flush"),
                                 QStringLiteral("dev"), m_lab->selfInterface()}),
                 0);
        PXArpScanner::Config config;
        config.pokeMs = 60000;
        config.chunkSize = 256; // the whole /24 in the first chunk
        PXArpScanner scanner(config);
        auto reads = std::make_shared<std::atomic<int>>(0);
        scanner.setTableSource([reads] {
            ++*reads;
            return std::optional(QList<PXNeighbourTable::Entry>{});
        });
        QSignalSpy lists(&scanner, &PXArpScanner::servicesChanged);
        // Made before the start: on a loaded machine the sweep may end during the waits below.
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        scanner.start();

        // Entries that the kernel announces as they are added: two hosts, and non-hosts.
        QVERIFY(lists.wait(5000));
        const auto neigh = [this](const QStringList &args) {
            return PXTestLab::run(QStringList{QStringLiteral("ip"), QStringLiteral("neigh")} + args
                                  + QStringList{QStringLiteral("dev"), m_lab->selfInterface()});
        };
        // Replace, not add: the sweep's poke may have left an unresolved entry for it already.
        QCOMPARE(neigh({QStringLiteral("replace"), QStringLiteral("10.77.0.123"), QStringLiteral("lladdr"),
                        QStringLiteral("b8:a4:4f:00:01:23"), QStringLiteral("nud"), QStringLiteral("reachable")}),
                 0);
        for (const auto &entry : nonHosts) {
            QCOMPARE(neigh({QStringLiteral("del"), QString::fromLatin1(entry[0])}), 0);
            QCOMPARE(neigh({QStringLiteral("add"), QString::fromLatin1(entry[0]), QStringLiteral("lladdr"),
                            QString::fromLatin1(entry[1]), QStringLiteral("nud"), QStringLiteral("permanent")}),
                     0);
        }

        QStringList expected{QStringLiteral("10.77.0.9"), QStringLiteral("10.77.0.10"), QStringLiteral("10.77.0.11"),
                             QStringLiteral("10.77.0.123"), QStringLiteral("10.77.0.200")};
        const auto addresses = [](const Services &services) {
            QStringList list;
            for (const PXArpService &service : services)
                list.append(service.addr);
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(addresses(scanner.resultGood()), expected, 10000);
        // Still inside the first chunk: only the read at the start has happened.
        QCOMPARE(reads->load(), 1);
        QVERIFY(scanner.isScanning());

        const Services listed = scanner.resultGood();
        QCOMPARE(listed.at(1).macAddress, std::optional(QStringLiteral("B8:A4:4F:00:00:10")));
        QCOMPARE(listed.at(1).vendor, std::optional(QStringLiteral("Axis Communications AB")));
        QCOMPARE(listed.at(3).macAddress, std::optional(QStringLiteral("B8:A4:4F:00:01:23")));
        for (const QList<QVariant> &list : std::as_const(lists)) {
            for (const PXArpService &service : list.at(0).value<Services>()) {
                for (const auto &entry : nonHosts)
                    QVERIFY2(service.addr != QLatin1String(entry[0]), qPrintable(service.addr));
            }
        }

        // A neighbour that goes is dropped from the list at once, too.
        QCOMPARE(neigh({QStringLiteral("del"), QStringLiteral("10.77.0.123")}), 0);
        expected.removeOne(QStringLiteral("10.77.0.123"));
        QTRY_COMPARE_WITH_TIMEOUT(addresses(scanner.resultGood()), expected, 10000);

        scanner.stop();
        // How soon a stop ends the sweep is another test's subject; here it only has to end.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(reads->load(), 1);
    }

    // A stop in the middle ends the sweep at once, with one completion.
    void stopMidSweep()
    {
        // Each chunk's pokes stay open for 5 s, so the sweep alone would take 20 s; a stop must end
        // it within the first chunk, which leaves a busy machine seconds of room.
        PXArpScanner::Config config;
        config.pokeMs = 5000;
        PXArpScanner scanner(config);
        QSignalSpy lists(&scanner, &PXArpScanner::servicesChanged);
        QSignalSpy finished(&scanner, &PXArpScanner::finished);
        std::atomic<int> completions{0};
        scanner.start([&completions] { ++completions; });
        QVERIFY(lists.wait(10000));
        QElapsedTimer clock;
        clock.start();
        scanner.stop();
        QVERIFY(finished.wait(10000));
        QVERIFY2(clock.elapsed() < config.pokeMs, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(400);
        QCOMPARE(completions.load(), 1);
        QVERIFY(!scanner.isScanning());
    }

private:
    std::unique_ptr<PXTestLab> m_lab;
};

QTEST_GUILESS_MAIN(tst_PXArpScannerLab)
#include "tst_PXArpScannerLab.moc"
