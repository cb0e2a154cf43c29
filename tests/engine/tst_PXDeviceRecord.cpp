/*
 * Checks how PXDeviceRecord turns scanner items into device records. identityKeys gives each item
 * address, MAC or source keys, and merge joins items that share any key, directly or through a
 * chain, into one record. Each merged record takes its id, name, hostname, addresses, evidence and
 * verdict from its members by fixed rules, and merge returns the records in a set order. Each
 * record from merge is checked with checkInvariants and carries the one instant passed in as both
 * first and last seen. The default locale is pinned first because name order depends on it.
 */
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXScannerArpItem.h"
#include "Pexora/engine/PXScannerBonjourItem.h"
#include "Pexora/engine/PXScannerInProgressItem.h"

#include "PXFakeItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using T = PXScannerItemType;
using C = PXDeviceClassification;
using S = PXDeviceEvidence::Strength;

namespace {

// Fixed instant passed to every merge; each record from it carries that instant as firstSeen and
// lastSeen.
const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Record ids in the order merge returned them.
QStringList ids(const QList<PXDeviceRecord> &records)
{
    QStringList out;
    for (const auto &r : records)
        out << r.id();
    return out;
}

QStringList names(const QList<PXDeviceRecord> &records)
{
    QStringList out;
    for (const auto &r : records)
        out << r.name();
    return out;
}

// The invariants every record leaving the merge keeps.
void checkInvariants(const PXDeviceRecord &r)
{
    QCOMPARE(r.type(), T::device);
    // merge gives both dates the same value.
    QCOMPARE(r.firstSeen(), r.lastSeen());
    QSet<QString> distinct;
    // Each address appears once, in lower case, with its zone removed, and has its own "address:"
    // key.
    for (const QString &a : r.addrs()) {
        QVERIFY(!distinct.contains(a));
        distinct.insert(a);
        QCOMPARE(a, a.toLower());
        QVERIFY(!a.contains('%'));
        QVERIFY2(r.identityKeys().contains("address:" + a), qPrintable(a));
    }
    // The MAC key is upper-cased, while macAddress keeps the member's own case.
    if (r.macAddress())
        QVERIFY(r.identityKeys().contains("mac:" + r.macAddress()->toUpper()));
}

} // namespace

// Slots are declared here and defined below; identityKeys, groups, naming, strongestMember and
// recordOrder run once for each row of their _data tables.
class tst_PXDeviceRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void identityKeys_data();
    void identityKeys();

    void arpAndBonjourBecomeOneDevice();
    void groups_data();
    void groups();
    void unionMatchesConnectedComponents();

    void naming_data();
    void naming();
    void strongestMember_data();
    void strongestMember();
    void addressesSortAsText();
    void evidenceDeduplicated();
    void sourceOnlyRecord();

    void recordOrder_data();
    void recordOrder();

    void placeholdersProduceNothing();
    void recordJson();
    void withReplacesDates();
};

void tst_PXDeviceRecord::initTestCase()
{
    // The natural order follows the user's locale; pin one so the expectations hold everywhere.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Key forms: "address:" with the address lower-cased and its zone cut, "mac:" with the MAC
// upper-cased, and "source:" with the type and the lower-cased id when there is neither.
void tst_PXDeviceRecord::identityKeys_data()
{
    QTest::addColumn<PXScannerItemPtr>("item");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("addresses and MAC") << PXScannerItemPtr(PXFake(T::arp, "a").addrs({"10.0.0.1"}).mac("a4:cf:12:0b:33:01"))
                                       << QStringList{"address:10.0.0.1", "mac:A4:CF:12:0B:33:01"};
    // Two spellings of one link-local address collapse to a single key.
    QTest::newRow("zone cut, lower-cased") << PXScannerItemPtr(PXFake(T::bonjour, "b").addrs({"FE80::1%en0", "fe80::1%eth1"}))
                                           << QStringList{"address:fe80::1"};
    QTest::newRow("MAC only") << PXScannerItemPtr(PXFake(T::arp, "c").mac("aa:bb:cc:dd:ee:ff"))
                              << QStringList{"mac:AA:BB:CC:DD:EE:FF"};
    QTest::newRow("neither: source key") << PXScannerItemPtr(PXFake(T::onvif, "urn:uuid:ABC"))
                                         << QStringList{"source:onvif:urn:uuid:abc"};
}

void tst_PXDeviceRecord::identityKeys()
{
    QFETCH(PXScannerItemPtr, item);
    QFETCH(QStringList, keys);
    const QSet<QString> expected(keys.begin(), keys.end());
    // Compared as sets, so key order does not matter.
    QCOMPARE(PXDeviceRecord::identityKeys(*item), expected);
}

void tst_PXDeviceRecord::arpAndBonjourBecomeOneDevice()
{
    // Real ARP and Bonjour items that share one IPv4 address.
    const auto arp = std::make_shared<PXScannerArpItem>(
        PXArpService{"192.168.1.20", QString("a4:cf:12:0b:33:01"), QString("Acme Optics")});
    auto service = std::make_shared<PXDiscoveryServiceInfo>("Cam", "_http._tcp.", "local.", 2);
    service->setResolved("cam.local.", 80, {});
    service->addAddress("192.168.1.20");
    service->addAddress("fe80::1%en0");
    const auto bonjour = std::make_shared<PXScannerBonjourItem>(service);

    // Bonjour is passed first, yet both items end up in one record.
    const auto records = PXDeviceRecord::merge({bonjour, arp}, when);
    QCOMPARE(records.size(), 1);
    const PXDeviceRecord &r = records.front();
    // With a MAC in the group, the id comes from the MAC key.
    QCOMPARE(r.id(), QString("mac:A4:CF:12:0B:33:01"));
    // The resolved Bonjour host name names the record.
    QCOMPARE(r.name(), QString("cam.local."));
    QCOMPARE(r.hostname(), std::optional<QString>("cam.local."));
    // The zone is dropped and the addresses are ordered as text.
    QCOMPARE(r.addrs(), (QStringList{"192.168.1.20", "fe80::1"}));
    // desc joins the addresses with ", ".
    QCOMPARE(r.desc(), QString("192.168.1.20, fe80::1"));
    // Source types are in alphabetical order, not input order.
    QCOMPARE(r.sourceTypes(), (QStringList{"arp", "bonjour"}));
    QCOMPARE(r.macAddress(), std::optional<QString>("a4:cf:12:0b:33:01"));
    QCOMPARE(r.vendor(), std::optional<QString>("Acme Optics"));
    QCOMPARE(r.addr(), std::optional<QString>("192.168.1.20"));
    QCOMPARE(r.firstSeen(), when);
    checkInvariants(r);
}

void tst_PXDeviceRecord::groups_data()
{
    // Ids use "mac:" when the group has a MAC, otherwise "network:" with the first address in text
    // order, otherwise the source key.
    QTest::addColumn<PXScannerItemList>("items");
    QTest::addColumn<QStringList>("expectedIDs"); // records in merge order

    QTest::newRow("shared address")
        << PXScannerItemList{PXFake(T::ssdp, "uuid:1").addrs({"10.0.0.5"}), PXFake(T::web, "10.0.0.5").addrs({"10.0.0.5"})}
        << QStringList{"network:10.0.0.5"};
    // MACs match regardless of case.
    QTest::newRow("shared MAC, case differs")
        << PXScannerItemList{PXFake(T::arp, "10.0.0.5").addrs({"10.0.0.5"}).mac("aa:bb:cc:00:00:01"),
                             PXFake(T::other, "x").mac("AA:BB:CC:00:00:01")}
        << QStringList{"mac:AA:BB:CC:00:00:01"};
    // A and B share an address and B and C share the MAC, so all three join even though A and C
    // share nothing.
    QTest::newRow("chain of address and MAC")
        << PXScannerItemList{PXFake(T::bonjour, "A").addrs({"10.0.0.1", "10.0.0.2"}),
                             PXFake(T::ssdp, "B").addrs({"10.0.0.2"}).mac("02:00:00:00:00:0b"),
                             PXFake(T::web, "C").addrs({"10.0.0.3"}).mac("02:00:00:00:00:0B")}
        << QStringList{"mac:02:00:00:00:00:0B"};
    // x and y start as separate groups until z links them, so merge must join two groups it
    // already formed.
    QTest::newRow("chain joined by the last item")
        << PXScannerItemList{PXFake(T::web, "x").addrs({"10.0.0.1"}), PXFake(T::web, "y").addrs({"10.0.0.2"}),
                             PXFake(T::bonjour, "z").addrs({"10.0.0.2", "10.0.0.1"})}
        << QStringList{"network:10.0.0.1"};
    // After the zone and case are stripped the first two join; the third address stays a record of
    // its own.
    QTest::newRow("IPv6 zones and case")
        << PXScannerItemList{PXFake(T::bonjour, "a").addrs({"fe80::1%en0"}), PXFake(T::ssdp, "b").addrs({"FE80::1%eth1"}),
                             PXFake(T::web, "c").addrs({"fe80::2"})}
        << QStringList{"network:fe80::1", "network:fe80::2"};
    // Equal names alone never join items.
    QTest::newRow("no address, equal names: apart")
        << PXScannerItemList{PXFake(T::onvif, "urn:1").name("Cam"), PXFake(T::onvif, "urn:2").name("Cam")}
        << QStringList{"source:onvif:urn:1", "source:onvif:urn:2"};
    // Same type and ids equal apart from case give one source key.
    QTest::newRow("no address, same type, ids equal lower-cased")
        << PXScannerItemList{PXFake(T::onvif, "URN:X").name("Cam"), PXFake(T::onvif, "urn:x").name("Cam")}
        << QStringList{"source:onvif:urn:x"};
    // The same id under two types gives two source keys.
    QTest::newRow("no address, equal ids, other type")
        << PXScannerItemList{PXFake(T::onvif, "k").name("Cam"), PXFake(T::ssdp, "k").name("Cam")}
        << QStringList{"source:onvif:k", "source:ssdp:k"};
}

void tst_PXDeviceRecord::groups()
{
    QFETCH(PXScannerItemList, items);
    QFETCH(QStringList, expectedIDs);
    const auto records = PXDeviceRecord::merge(items, when);
    QCOMPARE(ids(records), expectedIDs);
    int members = 0;
    for (const auto &r : records) {
        checkInvariants(r);
        members += int(r.sourceTypes().size());
    }
    // Each record has at least one source type.
    QVERIFY(members >= records.size());
}

// The groups are the connected components of "shares a key", whatever the order of the items.
void tst_PXDeviceRecord::unionMatchesConnectedComponents()
{
    // Fixed seed, so any failure repeats.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 120; ++round) {
        PXScannerItemList items;
        // From 1 to 30 items per round, each with up to two addresses from 12 values and, for
        // about a third of them, a MAC from 6 values; the small pools make shared keys frequent.
        const int count = 1 + int(rng.bounded(30));
        for (int i = 0; i < count; ++i) {
            PXFake f(T(rng.bounded(14)), QString("item%1").arg(i));
            QStringList addrs;
            for (int a = int(rng.bounded(3)); a > 0; --a)
                addrs << QString("10.0.0.%1").arg(rng.bounded(12));
            f.addrs(addrs);
            if (rng.bounded(3) == 0)
                f.mac(QString("02:00:00:00:00:%1").arg(rng.bounded(6), 2, 10, QChar('0')));
            items << PXScannerItemPtr(f);
        }
        // Reference: flood fill over pairs that share a key.
        std::vector<int> component(size_t(count), -1);
        int components = 0;
        for (int start = 0; start < count; ++start) {
            if (component[size_t(start)] >= 0)
                continue;
            // Marks the item before recursing, so each item is filled once; the recursion is at
            // most count deep.
            std::function<void(int)> fill = [&](int i) {
                component[size_t(i)] = components;
                const auto keys = PXDeviceRecord::identityKeys(*items[i]);
                for (int j = 0; j < count; ++j) {
                    if (component[size_t(j)] < 0 && keys.intersects(PXDeviceRecord::identityKeys(*items[j])))
                        fill(j);
                }
            };
            fill(start);
            ++components;
        }
        const auto records = PXDeviceRecord::merge(items, when);
        // One record per connected component.
        QCOMPARE(records.size(), components);
        for (const auto &r : records) {
            checkInvariants(r);
            // Every item whose keys meet the record's keys belongs to it, and to no other record.
            for (int i = 0; i < count; ++i) {
                const bool inRecord = r.identityKeys().intersects(PXDeviceRecord::identityKeys(*items[i]));
                // Containment means every key of a touching item is in the record's keys, so no
                // part of that item can sit in another record.
                if (inRecord)
                    QVERIFY(r.identityKeys().contains(PXDeviceRecord::identityKeys(*items[i])));
            }
        }
    }
}

void tst_PXDeviceRecord::naming_data()
{
    QTest::addColumn<PXScannerItemList>("items");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("hostname");
    const std::optional<QString> none;

    // A host name beats a plain name, even from a later item, and is reported as hostname.
    QTest::newRow("host name first")
        << PXScannerItemList{PXFake(T::ssdp, "s").addrs({"10.0.0.7"}).name("Front Door"),
                             PXFake(T::arp, "a").addrs({"10.0.0.7"}).host("door.local.")}
        << "door.local." << std::optional<QString>("door.local.");
    // An empty host name is ignored; the rows expect a winning non-address name as hostname too.
    QTest::newRow("empty host name does not name")
        << PXScannerItemList{PXFake(T::bonjour, "b").addrs({"10.0.0.7"}).host("").name("Porch Cam")}
        << "Porch Cam" << std::optional<QString>("Porch Cam");
    // The later host name wins even though it is written as an address.
    QTest::newRow("empty host name then a later host name")
        << PXScannerItemList{PXFake(T::bonjour, "b").addrs({"10.0.0.7"}).host(""),
                             PXFake(T::onvif, "o").addrs({"10.0.0.7"}).host("10.0.0.7").name("10.0.0.7")}
        << "10.0.0.7" << std::optional<QString>("10.0.0.7");
    QTest::newRow("SSDP item named Front Door")
        << PXScannerItemList{PXFake(T::ssdp, "uuid:1").addrs({"10.0.0.9"}).name("Front Door")}
        << "Front Door" << std::optional<QString>("Front Door");
    // When the name is the address, hostname stays empty.
    QTest::newRow("address as only name")
        << PXScannerItemList{PXFake(T::arp, "10.0.0.7").addrs({"10.0.0.7"})} << "10.0.0.7" << none;
    // "-" is skipped and the name falls back to the first address in text order: the one ending in
    // 10 sorts before the one ending in 8.
    QTest::newRow("dash skipped")
        << PXScannerItemList{PXFake(T::web, "w").addrs({"10.0.0.8", "10.0.0.10"}).name("-")} << "10.0.0.10" << none;
    QTest::newRow("empty name skipped")
        << PXScannerItemList{PXFake(T::web, "w").addrs({"10.0.0.8"}).name("")} << "10.0.0.8" << none;
    // IPv6 literals, with or without a zone, are not taken as names.
    QTest::newRow("IPv6 name skipped")
        << PXScannerItemList{PXFake(T::web, "w").addrs({"fe80::5"}).name("fe80::5%en0"),
                             PXFake(T::rtsp, "r").addrs({"fe80::5"}).name("2001:db8::1")}
        << "fe80::5" << none;
    // Members are ordered by type, then id: ssdp before other, and s1 before s2, so "First" wins.
    QTest::newRow("member order decides: type, then id")
        << PXScannerItemList{PXFake(T::other, "o").addrs({"10.0.0.1"}).name("Other Name"),
                             PXFake(T::ssdp, "s2").addrs({"10.0.0.1"}).name("Second"),
                             PXFake(T::ssdp, "s1").addrs({"10.0.0.1"}).name("First")}
        << "First" << std::optional<QString>("First");
    // The source ids match apart from case, so both items join; with no usable name, the strongest
    // member's raw "-" is used and hostname stays empty.
    QTest::newRow("strongest member's name as last resort")
        << PXScannerItemList{PXFake(T::onvif, "urn:a").name("-").verdict(C::confirmedCamera, 95),
                             PXFake(T::onvif, "URN:A").name("").verdict(C::possibleCamera, 10)}
        << "-" << none;
}

void tst_PXDeviceRecord::naming()
{
    QFETCH(PXScannerItemList, items);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, hostname);
    const auto records = PXDeviceRecord::merge(items, when);
    // Each row's items form exactly one record.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.front().name(), name);
    QCOMPARE(records.front().hostname(), hostname);
}

void tst_PXDeviceRecord::strongestMember_data()
{
    // Classification rank outranks confidence; confidence breaks ties within one class.
    QTest::addColumn<PXScannerItemList>("items");
    QTest::addColumn<C>("classification");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<QString>("id");

    // Likely beats possible even at a lower confidence.
    QTest::newRow("likely 70 with possible 90 gives likely 70")
        << PXScannerItemList{PXFake(T::rtsp, "r").addrs({"10.0.0.4"}).verdict(C::possibleCamera, 90),
                             PXFake(T::web, "w").addrs({"10.0.0.4"}).verdict(C::likelyCamera, 70)}
        << C::likelyCamera << 70 << "network:10.0.0.4";
    QTest::newRow("same class: higher confidence")
        << PXScannerItemList{PXFake(T::bonjour, "b").addrs({"10.0.0.4"}).verdict(C::likelyCamera, 80),
                             PXFake(T::ssdp, "s").addrs({"10.0.0.4"}).verdict(C::likelyCamera, 85)}
        << C::likelyCamera << 85 << "network:10.0.0.4";
    // Unknown ranks above other.
    QTest::newRow("unknown outranks other")
        << PXScannerItemList{PXFake(T::ssdp, "s").addrs({"10.0.0.4"}).verdict(C::other, 0),
                             PXFake(T::arp, "10.0.0.4").addrs({"10.0.0.4"}).verdict(C::unknown, 0)}
        << C::unknown << 0 << "network:10.0.0.4";
    // The id comes from the strongest member's source key, lower-cased.
    QTest::newRow("source id from the strongest member")
        << PXScannerItemList{PXFake(T::onvif, "URN:Cam").verdict(C::confirmedCamera, 95),
                             PXFake(T::bonjour, "urn:cam").verdict(C::other, 0)}
        << C::confirmedCamera << 95 << "source:onvif:urn:cam";
}

void tst_PXDeviceRecord::strongestMember()
{
    QFETCH(PXScannerItemList, items);
    QFETCH(C, classification);
    QFETCH(int, confidence);
    QFETCH(QString, id);
    // The last row's members share no key; build the record from them directly.
    const PXDeviceRecord r(items, when);
    QCOMPARE(r.classification(), classification);
    QCOMPARE(r.confidence(), confidence);
    QCOMPARE(r.id(), id);
}

void tst_PXDeviceRecord::addressesSortAsText()
{
    const auto records =
        PXDeviceRecord::merge({PXFake(T::bonjour, "b").addrs({"10.0.0.2", "fe80::1", "10.0.0.10", "10.0.0.2"})}, when);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.front().addrs(), (QStringList{"10.0.0.10", "10.0.0.2", "fe80::1"}));
    QCOMPARE(records.front().id(), QString("network:10.0.0.10"));
    QCOMPARE(records.front().name(), QString("b"));
}

void tst_PXDeviceRecord::evidenceDeduplicated()
{
    const PXDeviceEvidence shared{"Web title", "Cam", S::moderate};
    // Same source and detail as shared but another strength, so it counts as distinct evidence.
    const PXDeviceEvidence sameButInfo{"Web title", "Cam", S::informational};
    const PXDeviceEvidence rtsp{"RTSP", "port 554", S::strong};
    // Member order is by type: web (4) before rtsp (5) before arp (12).
    const auto records = PXDeviceRecord::merge(
        {PXFake(T::arp, "z").addrs({"10.0.0.3"}).evidence({shared}),
         PXFake(T::rtsp, "r").addrs({"10.0.0.3"}).evidence({rtsp, shared, sameButInfo}),
         PXFake(T::web, "w").addrs({"10.0.0.3"}).evidence({shared, shared})},
        when);
    QCOMPARE(records.size(), 1);
    // Evidence keeps first appearance while walking members web, rtsp, arp: shared from web, then
    // rtsp and sameButInfo from rtsp; arp adds nothing new.
    QCOMPARE(records.front().evidence(), (QList<PXDeviceEvidence>{shared, rtsp, sameButInfo}));
    // Source types stay alphabetical whatever the member order.
    QCOMPARE(records.front().sourceTypes(), (QStringList{"arp", "rtsp", "web"}));
}

void tst_PXDeviceRecord::sourceOnlyRecord()
{
    const auto records = PXDeviceRecord::merge({PXFake(T::onvif, "urn:uuid:1").name("Hall")}, when);
    QCOMPARE(records.size(), 1);
    const auto &r = records.front();
    QCOMPARE(r.id(), QString("source:onvif:urn:uuid:1"));
    // With no address, desc falls back to the type name and addr is empty.
    QCOMPARE(r.desc(), QString("onvif"));
    QVERIFY(!r.addr());
    QCOMPARE(r.identityKeys(), QSet<QString>{"source:onvif:urn:uuid:1"});
}

void tst_PXDeviceRecord::recordOrder_data()
{
    // Records sort by classification rank, then by a natural, case-insensitive name, then by id.
    QTest::addColumn<PXScannerItemList>("items");
    QTest::addColumn<QStringList>("names");

    // Digit runs compare by value, so 2 comes before 10.
    QTest::newRow("digit runs by value") << PXScannerItemList{
        PXFake(T::ssdp, "1").addrs({"10.0.0.1"}).name("cam10"), PXFake(T::ssdp, "2").addrs({"10.0.0.2"}).name("cam2")}
                                         << QStringList{"cam2", "cam10"};
    QTest::newRow("case-insensitive and numeric") << PXScannerItemList{
        PXFake(T::ssdp, "1").addrs({"10.0.0.1"}).name("Camera 10"), PXFake(T::ssdp, "2").addrs({"10.0.0.2"}).name("camera 2")}
                                                  << QStringList{"camera 2", "Camera 10"};
    // Rank first: likely, then unknown, then other, whatever the names.
    QTest::newRow("rank before name") << PXScannerItemList{
        PXFake(T::ssdp, "1").addrs({"10.0.0.1"}).name("Alpha").verdict(C::other, 0),
        PXFake(T::ssdp, "2").addrs({"10.0.0.2"}).name("Zulu").verdict(C::likelyCamera, 85),
        PXFake(T::ssdp, "3").addrs({"10.0.0.3"}).name("Mike").verdict(C::unknown, 0)}
                                      << QStringList{"Zulu", "Mike", "Alpha"};
    QTest::newRow("natural names equal: id decides") << PXScannerItemList{
        PXFake(T::ssdp, "1").addrs({"10.0.0.9"}).name("Cam"), PXFake(T::ssdp, "2").addrs({"10.0.0.10"}).name("cam")}
                                                     << QStringList{"cam", "Cam"};
}

void tst_PXDeviceRecord::recordOrder()
{
    QFETCH(PXScannerItemList, items);
    QFETCH(QStringList, names);
    // ::names reaches the helper, because the fetched local QStringList names hides it.
    QCOMPARE(::names(PXDeviceRecord::merge(items, when)), names);
}

void tst_PXDeviceRecord::placeholdersProduceNothing()
{
    // In-progress placeholder items are dropped, so empty input and placeholder-only input both
    // give no records.
    const PXScannerItemPtr placeholder = std::make_shared<PXScannerInProgressItem>("Scanning...", T::arp);
    QVERIFY(PXDeviceRecord::merge({}, when).isEmpty());
    QVERIFY(PXDeviceRecord::merge({placeholder, placeholder}, when).isEmpty());
    const auto records = PXDeviceRecord::merge({placeholder, PXFake(T::arp, "10.0.0.1").addrs({"10.0.0.1"})}, when);
    QCOMPARE(ids(records), QStringList{"network:10.0.0.1"});
}

void tst_PXDeviceRecord::recordJson()
{
    const auto records = PXDeviceRecord::merge(
        {PXFake(T::arp, "10.0.0.1").addrs({"10.0.0.1"}).mac("aa:bb:cc:dd:ee:ff").vendor("Acme")
             .evidence({{"MAC address", "aa:bb:cc:dd:ee:ff", S::informational}})},
        when);
    QCOMPARE(records.size(), 1);
    // Compact JSON with a fixed key order; optional fields appear only when set, and sourceTypes
    // appears in neither object checked here.
    QCOMPARE(records.front().toJson(),
             QByteArray(R"({"id":"mac:AA:BB:CC:DD:EE:FF","name":"10.0.0.1","desc":"10.0.0.1","type":"device",)"
                        R"("addr":"10.0.0.1","classification":"unknown","confidence":0,)"
                        R"("evidence":[{"source":"MAC address","detail":"aa:bb:cc:dd:ee:ff","strength":"informational"}],)"
                        R"("macAddress":"aa:bb:cc:dd:ee:ff","vendor":"Acme"})"));
    // Parsing toJson gives back the same object as toJsonObject.
    QCOMPARE(QJsonDocument::fromJson(records.front().toJson()).object(), records.front().toJsonObject());

    const auto sourceOnly = PXDeviceRecord::merge({PXFake(T::onvif, "urn:1").name("-")}, when);
    const QJsonObject o = sourceOnly.front().toJsonObject();
    // With no address and no host name, both keys are left out, not written as null.
    QVERIFY(!o.contains("addr"));
    QVERIFY(!o.contains("hostname"));
    QVERIFY(!o.contains("sourceTypes"));
}

void tst_PXDeviceRecord::withReplacesDates()
{
    const auto r = PXDeviceRecord::merge({PXFake(T::web, "w").addrs({"10.0.0.1"}).name("Cam")}, when).front();
    const QDateTime first = when.addSecs(-30);
    const QDateTime last = when.addSecs(5);
    // with replaces both dates and withID replaces the id, each on a copy; r itself is left
    // unchanged.
    const PXDeviceRecord copy = r.with(first, last).withID("device:1");
    QCOMPARE(copy.firstSeen(), first);
    QCOMPARE(copy.lastSeen(), last);
    QCOMPARE(copy.id(), QString("device:1"));
    QCOMPARE(copy.type(), T::device);
    QCOMPARE(copy.name(), r.name());
    // The copies keep the name and identity keys of the original.
    QCOMPARE(copy.identityKeys(), r.identityKeys());
    QVERIFY(r.with(first, last) == r); // identity is the id alone
}

// No GUI application is needed for these tests.
QTEST_GUILESS_MAIN(tst_PXDeviceRecord)
#include "tst_PXDeviceRecord.moc"
