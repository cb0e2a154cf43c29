/*
 * Tests the known-port table and the index built over it. The table must be built once and lazily,
 * even under concurrent first use, and then shared. Its size, end rows and row order are pinned,
 * the order through a SHA-256 digest of the ranges. The index must list each covered port once,
 * sorted. It names a port by the earliest covering row and returns every covering row in table
 * order. Descriptions are checked for stray markup and whitespace. concurrentFirstUseBuildsOnce
 * must run before any other slot touches the table, because it expects a build count of 0.
 * Positions in the data are 1-based table rows.
 */
#include "Pexora/detail/ports/KnownPortIndex.h"
#include "Pexora/detail/ports/KnownPortTable.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include <latch>
#include <thread>
#include <vector>

namespace {

// The detail screen's quick probe list, in its stored order; the extended scan covers the rest.
const QList<int> quickProbePorts = {22,   23,   53,   80,   81,    82,    88,    443,   554,
                                    1020, 1021, 1024, 5000, 5001,  7001,  7070,  7443,  7447,
                                    8000, 8001, 8008, 8010, 8080,  8081,  8088,  8443,  8554,
                                    8888, 8899, 9000, 10554, 37777, 34567, 49152};

// Rows (counted from 1) whose description is empty on purpose.
const QList<int> blankPositions = {33, 126, 127, 293, 294, 1048};

// Maps a 1-based position, as used in blankPositions and the data rows, onto the 0-based list, so
// position 1 is the first row.
const KnownPortEntry &at(int position)
{
    return knownPortTable().at(position - 1);
}

// Scans linearly from the 1-based `from` and returns the 1-based position of the first row equal
// to `entry`. Because rows are compared by value, a duplicate row would report its earlier
// position.
int positionOf(const KnownPortEntry &entry, int from = 1)
{
    const QList<KnownPortEntry> &table = knownPortTable();
    for (int i = from - 1; i < table.size(); ++i) {
        if (table.at(i) == entry)
            return i + 1;
    }
    // 0 is never a valid position, so a missed lookup fails the blankPositions.contains check in
    // blankEntriesNamePortsWithoutText.
    return 0;
}

} // namespace

namespace QTest {
// Makes QCOMPARE failures print an entry as `lower-upper "desc"` instead of raw bytes. The buffer
// is allocated with qstrdup as QTest expects.
template<>
char *toString(const KnownPortEntry &entry)
{
    return qstrdup(QStringLiteral("%1-%2 \"%3\"")
                       .arg(entry.port.lower)
                       .arg(entry.port.upper)
                       .arg(entry.desc)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class tst_KnownPortTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first on purpose: it needs the table not yet built in this process.
    void concurrentFirstUseBuildsOnce();

    void sizeEndsAndOrder();
    void contentInvariants();
    void freshBuildEqualsSharedTable();

    void distinctPortsAndExtendedScan();
    void portNames_data();
    void portNames();
    void coveringEntriesInTableOrder_data();
    void coveringEntriesInTableOrder();
    void blankEntriesNamePortsWithoutText();
    void uncoveredPortsHaveNoName();

    void descriptionsAreCleanText();

    void indexOfAnyTable();
};

// Sixteen threads make the first call together, and each records the table's address and size.
// Afterwards the build count must be 1 and all addresses equal, so racing first callers share a
// single built table.
void tst_KnownPortTable::concurrentFirstUseBuildsOnce()
{
    QCOMPARE(knownPortTableBuildCount(), 0);

    constexpr int readers = 16;
    // Each thread blocks in arrive_and_wait until all 16 have arrived, so the first calls to
    // knownPortTable() start as close together as the scheduler allows.
    std::latch start(readers);
    std::vector<const QList<KnownPortEntry> *> seen(readers, nullptr);
    std::vector<qsizetype> sizes(readers, 0);
    std::vector<std::thread> threads;
    threads.reserve(readers);
    for (int i = 0; i < readers; ++i) {
        // The vectors are captured by reference and i by value. Each thread writes only its own
        // slot, and join() orders those writes before the checks, so no lock is needed.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            const QList<KnownPortEntry> &table = knownPortTable();
            seen[size_t(i)] = &table;
            sizes[size_t(i)] = table.size();
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    QCOMPARE(knownPortTableBuildCount(), 1);
    for (int i = 0; i < readers; ++i) {
        QVERIFY(seen[size_t(i)] == seen[0]);
        QCOMPARE(sizes[size_t(i)], qsizetype(1474));
    }
    // The main thread, calling after the race, gets the same object, and the repeated call does
    // not rebuild it.
    QVERIFY(&knownPortTable() == seen[0]);
    QCOMPARE(knownPortTableBuildCount(), 1);
}

void tst_KnownPortTable::sizeEndsAndOrder()
{
    const QList<KnownPortEntry> &table = knownPortTable();
    QCOMPARE(table.size(), qsizetype(1474));

    QCOMPARE(table.constFirst().port, (KnownPortRange{1, 1}));
    QCOMPARE(table.constFirst().desc,
             QStringLiteral("TCP Port Service Multiplexer (TCPMUX). Historic. Both TCP and UDP have been "
                            "assigned to TCPMUX by IANA, but by design only TCP is specified."));
    QCOMPARE(table.constLast().port, (KnownPortRange{40000, 40000}));
    QCOMPARE(table.constLast().desc,
             QStringLiteral("SafetyNET p \u2013 a real-time Industrial Ethernet protocol"));

    // The order of the rows is fixed (the earliest covering row names a port); any reordering,
    // added or dropped row changes this digest.
    QCryptographicHash keys(QCryptographicHash::Sha256);
    // Only the ranges go into the digest, as "lower-upper\n" in Latin-1. Editing a description
    // leaves the digest unchanged, but moving, adding or dropping a row does not.
    for (const KnownPortEntry &entry : table)
        keys.addData(QStringLiteral("%1-%2\n").arg(entry.port.lower).arg(entry.port.upper).toLatin1());
    QCOMPARE(keys.result().toHex(),
             QByteArray("5f458a044c2565dfd6013722b2c84c426c887de549c5c0082f28e9553f206f69"));
}

// Every range must satisfy lower <= upper and lie within 1..40000. There must be 63 multi-port
// rows. The widest row is 16403-16472, 16472 - 16403 + 1 = 70 ports; the strict > keeps the first
// row of that width.
void tst_KnownPortTable::contentInvariants()
{
    const QList<KnownPortEntry> &table = knownPortTable();
    int ranges = 0;
    qint64 widest = 0;
    KnownPortRange widestRange;
    QList<int> descending;
    for (int i = 0; i < table.size(); ++i) {
        const KnownPortRange &range = table.at(i).port;
        QVERIFY2(range.lower <= range.upper, qPrintable(QString::number(i + 1)));
        QVERIFY(range.lower >= 1 && range.upper <= 40000);
        if (range.lower < range.upper)
            ++ranges;
        if (range.upper - range.lower + 1 > widest) {
            widest = range.upper - range.lower + 1;
            widestRange = range;
        }
        // Records each row whose lower bound falls below the previous row's. The table is
        // ascending except at exactly these seven positions.
        if (i > 0 && range.lower < table.at(i - 1).port.lower)
            descending.append(i + 1);
    }
    QCOMPARE(ranges, 63);
    QCOMPARE(widest, qint64(70));
    QCOMPARE(widestRange, (KnownPortRange{16403, 16472}));
    QCOMPARE(descending, (QList<int>{584, 587, 896, 1221, 1302, 1318, 1363}));

    const KnownPortIndex &index = KnownPortIndex::shared();
    qsizetype mostEntries = 0;
    int mostCovered = 0;
    // Finds the port covered by the most rows. It is 5000 with 14, matching rows 679 to 692 in
    // coveringEntriesInTableOrder_data.
    for (auto it = index.portNamesByNumber().cbegin(); it != index.portNamesByNumber().cend(); ++it) {
        if (it->size() > mostEntries) {
            mostEntries = it->size();
            mostCovered = it.key();
        }
    }
    QCOMPARE(mostEntries, qsizetype(14));
    QCOMPARE(mostCovered, 5000);
}

// A fresh makeKnownPortTable() result must equal the shared table but live in separate storage.
// The build count must stay 1, so this direct call is not counted as a build of the shared table.
void tst_KnownPortTable::freshBuildEqualsSharedTable()
{
    const QList<KnownPortEntry> fresh = makeKnownPortTable();
    QCOMPARE(fresh, knownPortTable());
    QVERIFY(fresh.constData() != knownPortTable().constData());
    QCOMPARE(knownPortTableBuildCount(), 1);
}

// The index must hold 1813 distinct ports in ascending order; adjacent_find on a sorted list
// catches duplicates. 24 of the 34 quick-probe ports are in the table, so excluding them leaves
// 1813 - 24 = 1789.
void tst_KnownPortTable::distinctPortsAndExtendedScan()
{
    const KnownPortIndex &index = KnownPortIndex::shared();
    const QList<int> ports = index.ports();
    QCOMPARE(ports.size(), qsizetype(1813));
    QVERIFY(std::is_sorted(ports.cbegin(), ports.cend()));
    QVERIFY(std::adjacent_find(ports.cbegin(), ports.cend()) == ports.cend());

    int quickInTable = 0;
    for (int port : quickProbePorts)
        quickInTable += ports.contains(port) ? 1 : 0;
    QCOMPARE(quickInTable, 24);

    const QList<int> extended = index.portsExcluding(quickProbePorts);
    QCOMPARE(extended.size(), qsizetype(1789));
    QVERIFY(std::is_sorted(extended.cbegin(), extended.cend()));
    for (int port : quickProbePorts)
        QVERIFY2(!extended.contains(port), qPrintable(QString::number(port)));

    // The same set as expanding every row by hand.
    QSet<int> expanded;
    for (const KnownPortEntry &entry : knownPortTable()) {
        for (qint64 port = entry.port.lower; port <= entry.port.upper; ++port)
            expanded.insert(int(port));
    }
    // Comparing as sets checks membership only; sortedness and uniqueness were checked above.
    QCOMPARE(QSet<int>(ports.cbegin(), ports.cend()), expanded);
}

// Each row pairs a port with the description of the row expected to name it. The row tags say
// which rule picks that row when several rows cover the port.
void tst_KnownPortTable::portNames_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");

    QTest::newRow("464") << 464 << QStringLiteral("Kpasswd: Kerberos Change/Set password");
    QTest::newRow("465, first of two") << 465 << QStringLiteral("Message Submission over TLS protocol");
    QTest::newRow("512, first of two") << 512 << QStringLiteral("Rexec, Remote Process Execution");
    QTest::newRow("513, first of two") << 513 << QStringLiteral("rlogin");
    QTest::newRow("5000, first of 14") << 5000 << QStringLiteral("UPnP\u2014Windows network device interoperability");
    QTest::newRow("6000, inside the X11 range")
        << 6000 << QStringLiteral("X11\u2014used between an X client and server over the network");
    QTest::newRow("6891, earlier BitTorrent range wins")
        << 6891 << QStringLiteral("BitTorrent continuation of range of ports used most often");
    // 10000 is covered first by row 1221, one of the rows listed as out of ascending order. Naming
    // still follows table order, not port order.
    QTest::newRow("10000, row placed after 13977")
        << 10000
        << QStringLiteral("Network Data Management Protocol (NDMP) Control stream for network backup and restore.");
    QTest::newRow("13977") << 13977 << QStringLiteral("Halvora Web Portal service");
    QTest::newRow("16400, range wins over the single port")
        << 16400
        << QStringLiteral("Real-time Transport Protocol (RTP), RTP Control Protocol (RTCP), used by Apple's iChat "
                          "for audio and video");
    QTest::newRow("27015, range wins over the single port") << 27015 << QStringLiteral("Steam (game client traffic)");
    QTest::newRow("3835, editorial marker removed") << 3835 << QStringLiteral("RedSeal Networks client/server connection");
    QTest::newRow("40000") << 40000 << QStringLiteral("SafetyNET p \u2013 a real-time Industrial Ethernet protocol");
}

// name() must return a row that covers the port and carries the expected text. That row must also
// equal the first of portDescriptions(), which makes the name the earliest covering row.
void tst_KnownPortTable::portNames()
{
    QFETCH(int, port);
    QFETCH(QString, name);

    const std::optional<KnownPortEntry> entry = KnownPortIndex::shared().name(port);
    QVERIFY(entry.has_value());
    QVERIFY(entry->port.contains(port));
    QCOMPARE(entry->desc, name);
    QCOMPARE(KnownPortIndex::shared().portDescriptions(port).constFirst(), *entry);
}

void tst_KnownPortTable::coveringEntriesInTableOrder_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<int>>("positions");

    // Positions must be listed ascending: portDescriptions() returns covering rows in table order,
    // and the comparison below checks both order and count.
    QTest::newRow("10000") << 10000 << QList<int>{1221, 1222, 1223};
    QTest::newRow("16400") << 16400 << QList<int>{1314, 1316, 1318};
    QTest::newRow("27015") << 27015 << QList<int>{1413, 1414, 1415, 1416, 1417};
    QTest::newRow("6891") << 6891 << QList<int>{921, 922};
    // 1023 is covered by blank row 294 and then row 295, which has text.
    QTest::newRow("1023") << 1023 << QList<int>{294, 295};
    QTest::newRow("5000") << 5000 << QList<int>{679, 680, 681, 682, 683, 684, 685,
                                                 686, 687, 688, 689, 690, 691, 692};
}

void tst_KnownPortTable::coveringEntriesInTableOrder()
{
    QFETCH(int, port);
    QFETCH(QList<int>, positions);

    const QList<KnownPortEntry> entries = KnownPortIndex::shared().portDescriptions(port);
    QList<KnownPortEntry> expected;
    for (int position : positions)
        expected.append(at(position));
    QCOMPARE(entries, expected);
}

// The six blank positions must have empty descriptions. name() still returns a value for the ports
// they cover: 47, 1023, 8124, 225-241, 249-255 and 1011-1020. A caller therefore has to treat an
// empty desc as a known port without text, not as an unknown port.
void tst_KnownPortTable::blankEntriesNamePortsWithoutText()
{
    for (int position : blankPositions)
        QVERIFY2(at(position).desc.isEmpty(), qPrintable(QString::number(position)));

    QList<int> ports = {47, 1023, 8124};
    for (int port = 225; port <= 241; ++port)
        ports.append(port);
    for (int port = 249; port <= 255; ++port)
        ports.append(port);
    for (int port = 1011; port <= 1020; ++port)
        ports.append(port);

    const KnownPortIndex &index = KnownPortIndex::shared();
    for (int port : ports) {
        const std::optional<KnownPortEntry> name = index.name(port);
        QVERIFY2(name.has_value(), qPrintable(QString::number(port)));
        QVERIFY2(name->desc.isEmpty(), qPrintable(QString::number(port)));
        // The naming row must be one of the six blank rows, located through positionOf by its
        // content.
        QVERIFY(blankPositions.contains(positionOf(*name)));
    }

    // 1023 has a second row with text, which never names the port.
    const QList<KnownPortEntry> at1023 = index.portDescriptions(1023);
    // Because the blank row 294 comes first, it names 1023. The row with text stays reachable only
    // through portDescriptions().
    QCOMPARE(at1023.size(), qsizetype(2));
    QVERIFY(!at1023.at(1).desc.isEmpty());
}

// Covers ports outside the table's 1..40000 (0, 40001, 65535), a gap inside it (4), and three
// quick-probe ports the table lacks. None gets a name or rows, and none is a key in
// portNamesByNumber, so the map holds only covered ports.
void tst_KnownPortTable::uncoveredPortsHaveNoName()
{
    const KnownPortIndex &index = KnownPortIndex::shared();
    for (int port : {8554, 37777, 10554, 0, 4, 40001, 65535}) {
        QVERIFY2(!index.name(port).has_value(), qPrintable(QString::number(port)));
        QVERIFY(index.portDescriptions(port).isEmpty());
        QVERIFY(!index.portNamesByNumber().contains(port));
    }
}

// Every non-blank description must be non-empty. It must contain no bracketed editorial note or
// bracketed number, no control character, no leading or trailing whitespace, no double space and
// no U+FFFD. The regexes are static, so they are compiled once. A failure message carries the
// position and the text.
void tst_KnownPortTable::descriptionsAreCleanText()
{
    // Wikipedia-style editorial markers and footnote numbers are not for users' eyes.
    static const QRegularExpression marker(QStringLiteral(
        R"(\[\s*(citation needed|clarification needed|better source needed|update|jargon|importance\?|)"
        R"(self-published source|dubious|when\?|which\?|who\?|failed verification|original research\?|)"
        R"(needs update|not in citation given|\d+)\s*\])"),
        QRegularExpression::CaseInsensitiveOption);
    // The class includes tab, newline and DEL, so descriptions must be single-line.
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));

    const QList<KnownPortEntry> &table = knownPortTable();
    for (int position = 1; position <= table.size(); ++position) {
        const QString &desc = table.at(position - 1).desc;
        const QByteArray where = QByteArray::number(position) + ": " + desc.toUtf8();
        if (blankPositions.contains(position))
            continue;
        QVERIFY2(!desc.isEmpty(), where.constData());
        QVERIFY2(!marker.match(desc).hasMatch(), where.constData());
        QVERIFY2(!control.match(desc).hasMatch(), where.constData());
        QVERIFY2(desc == desc.trimmed(), where.constData());
        QVERIFY2(!desc.contains(QStringLiteral("  ")), where.constData());
        QVERIFY2(!desc.contains(QChar::ReplacementCharacter), where.constData());
    }
}

// Builds an index from a hand-made list rather than the shared table. wide (5-7) comes before
// narrow (6), so 6 is named by wide. low has an empty desc but still names 1 and 2. edge extends
// past 65535. portsExcluding ignores 9, which is not in the index.
void tst_KnownPortTable::indexOfAnyTable()
{
    const KnownPortEntry wide{{5, 7}, QStringLiteral("wide")};
    const KnownPortEntry narrow{{6, 6}, QStringLiteral("narrow")};
    const KnownPortEntry low{{1, 2}, QString()};
    const KnownPortEntry edge{{65534, 70000}, QStringLiteral("edge")};
    const KnownPortIndex index(QList<KnownPortEntry>{wide, narrow, low, edge});

    // 1 and 2 come from low, 5 to 7 from wide, and narrow's 6 is not repeated. edge contributes
    // only 65534 and 65535, so ports above 65535 are dropped.
    QCOMPARE(index.ports(), (QList<int>{1, 2, 5, 6, 7, 65534, 65535}));
    QCOMPARE(index.portDescriptions(6), (QList<KnownPortEntry>{wide, narrow}));
    QCOMPARE(index.name(6), std::optional<KnownPortEntry>(wide));
    QCOMPARE(index.name(1), std::optional<KnownPortEntry>(low));
    QVERIFY(!index.name(3).has_value());
    QCOMPARE(index.portsExcluding({2, 6, 9}), (QList<int>{1, 5, 7, 65534, 65535}));

    // A default-constructed index has no rows, so ports() is empty and name() finds nothing.
    QVERIFY(KnownPortIndex().ports().isEmpty());
    QVERIFY(!KnownPortIndex().name(6).has_value());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_KnownPortTable)

#include "tst_KnownPortTable.moc"
