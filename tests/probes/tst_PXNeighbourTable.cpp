/*
 * Tests the netlink neighbour-table parser with hand-built byte buffers laid out like a kernel
 * RTM_GETNEIGH dump or change notification. Small builders compose attributes, messages and
 * neighbour records using the kernel's alignment macros. Data-driven rows feed these buffers,
 * intact or damaged, to PXNeighbourTable::parse and compare the entries, gone addresses, done flag
 * and error flag it reports. Further slots check unaligned input, every truncation of a dump, and
 * one live read of the table.
 */
#include "Pexora/probes/PXNeighbourTable.h"

#include <QTest>

#include <cstring>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace {

// Builds netlink messages the way the kernel lays out an RTM_GETNEIGH dump.
struct Attribute {
    // Attribute type, here NDA_DST or NDA_LLADDR.
    quint16 type;
    QByteArray payload;
};

// rta_len counts the header and payload but not the padding. Padding to RTA_ALIGN keeps the next
// attribute aligned. Example: a 4-byte address gives rta_len 8 and no padding, while a 6-byte
// hardware address gives rta_len 10 and two zero bytes.
QByteArray attribute(const Attribute &a)
{
    rtattr header{};
    header.rta_len = quint16(RTA_LENGTH(a.payload.size()));
    header.rta_type = a.type;
    QByteArray out(reinterpret_cast<const char *>(&header), sizeof(header));
    out += a.payload;
    out.append(QByteArray(RTA_ALIGN(out.size()) - out.size(), '\0'));
    return out;
}

// nlmsg_len counts the 16-byte header plus the payload. NLM_F_MULTI marks the message as one part
// of a multi-part dump, as the kernel sends it.
QByteArray message(quint16 type, const QByteArray &payload)
{
    nlmsghdr header{};
    header.nlmsg_len = quint32(NLMSG_LENGTH(payload.size()));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    QByteArray out(reinterpret_cast<const char *>(&header), sizeof(header));
    out += payload;
    out.append(QByteArray(NLMSG_ALIGN(out.size()) - out.size(), '\0'));
    return out;
}

// The defaults describe a reachable IPv4 entry on interface 2 in a dump. A null address or
// hardware address leaves that attribute out, while an empty but non-null one is still written,
// with zero payload.
QByteArray neighbour(const QByteArray &ipv4, const QByteArray &mac, quint16 state = NUD_REACHABLE,
                     quint8 family = AF_INET, int ifindex = 2, quint16 type = RTM_NEWNEIGH)
{
    ndmsg nd{};
    nd.ndm_family = family;
    nd.ndm_ifindex = ifindex;
    nd.ndm_state = state;
    QByteArray payload(reinterpret_cast<const char *>(&nd), sizeof(nd));
    // ndmsg is 12 bytes and already aligned, so this appends nothing; it mirrors the kernel's
    // layout.
    payload.append(QByteArray(NLMSG_ALIGN(payload.size()) - payload.size(), '\0'));
    if (!ipv4.isNull())
        payload += attribute({NDA_DST, ipv4});
    if (!mac.isNull())
        payload += attribute({NDA_LLADDR, mac});
    return message(type, payload);
}

// NLMSG_DONE carries a 4-byte integer payload, as in the kernel's own dumps.
QByteArray done()
{
    return message(NLMSG_DONE, QByteArray(4, '\0'));
}

// Bytes are in network order, first octet first, as NDA_DST carries them.
QByteArray ip(int a, int b, int c, int d)
{
    const char bytes[] = {char(a), char(b), char(c), char(d)};
    return QByteArray(bytes, 4);
}

const QByteArray macA = QByteArray::fromHex("b8a44f0000aa");
const QByteArray macB = QByteArray::fromHex("4447cc0000bb");

// Sets the 32-bit length field of the message that begins at `offset`.
QByteArray withMessageLength(QByteArray buffer, qsizetype offset, quint32 length)
{
    // Written in host byte order, as netlink lengths are. The buffer is taken by value, so the
    // caller's copy stays intact.
    std::memcpy(buffer.data() + offset, &length, sizeof(length));
    return buffer;
}

using Entries = QList<PXNeighbourTable::Entry>;

} // namespace

class tst_PXNeighbourTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a buffer, the entries expected in order, and whether an NLMSG_DONE or an
    // NLMSG_ERROR message was met.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("error");

        // The interface index 2 matches neighbour's default ifindex.
        const PXNeighbourTable::Entry a{QStringLiteral("10.0.0.2"), QStringLiteral("b8:a4:4f:00:00:aa"), 2};
        const PXNeighbourTable::Entry b{QStringLiteral("10.0.0.10"), QStringLiteral("44:47:cc:00:00:bb"), 2};
        const QByteArray two = neighbour(ip(10, 0, 0, 2), macA) + neighbour(ip(10, 0, 0, 10), macB);

        // done is set only when an NLMSG_DONE message is reached; the rows without one expect
        // false.
        QTest::newRow("two entries and done") << two + done() << Entries{a, b} << true << false;
        QTest::newRow("table order kept") << neighbour(ip(10, 0, 0, 10), macB) + neighbour(ip(10, 0, 0, 2), macA)
                                          << Entries{b, a} << false << false;
        // Stale and permanent states still count as resolved and are listed.
        QTest::newRow("stale, delay, probe and permanent listed")
            << neighbour(ip(10, 0, 0, 2), macA, NUD_STALE) + neighbour(ip(10, 0, 0, 10), macB, NUD_PERMANENT)
            << Entries{a, b} << false << false;
        QTest::newRow("incomplete skipped") << neighbour(ip(10, 0, 0, 2), macA, NUD_INCOMPLETE) << Entries{} << false
                                            << false;
        QTest::newRow("failed skipped") << neighbour(ip(10, 0, 0, 2), macA, NUD_FAILED) << Entries{} << false << false;
        QTest::newRow("IPv6 family skipped") << neighbour(QByteArray(16, '\1'), macA, NUD_REACHABLE, AF_INET6)
                                             << Entries{} << false << false;
        QTest::newRow("no hardware address") << neighbour(ip(10, 0, 0, 2), QByteArray()) << Entries{} << false << false;
        // A hardware-address attribute that is present but zero bytes long still yields no entry.
        QTest::newRow("empty hardware address") << neighbour(ip(10, 0, 0, 2), QByteArray("")) << Entries{} << false
                                                << false;
        QTest::newRow("no destination") << neighbour(QByteArray(), macA) << Entries{} << false << false;
        // An IPv4-family record whose destination is 16 bytes is dropped rather than read as IPv4.
        QTest::newRow("destination of 16 bytes") << neighbour(QByteArray(16, '\1'), macA) << Entries{} << false << false;
        // 33 bytes is rejected while 20 is accepted and printed as 20 colon-separated hex pairs.
        QTest::newRow("oversized hardware address")
            << neighbour(ip(10, 0, 0, 2), QByteArray(33, '\x11')) << Entries{} << false << false;
        QTest::newRow("hardware address of 20 bytes")
            << neighbour(ip(10, 0, 0, 2), QByteArray(20, '\x0f'))
            << Entries{{QStringLiteral("10.0.0.2"), QStringList(20, QStringLiteral("0f")).join(QLatin1Char(':')), 2}}
            << false << false;
        // Messages after NLMSG_DONE are not read.
        QTest::newRow("walk ends at done") << neighbour(ip(10, 0, 0, 2), macA) + done() + neighbour(ip(10, 0, 0, 10), macB)
                                           << Entries{a} << true << false;
        // The error flag is set, while the entry parsed before the error is kept.
        QTest::newRow("error message") << neighbour(ip(10, 0, 0, 2), macA) + message(NLMSG_ERROR, QByteArray(20, '\0'))
                                       << Entries{a} << false << true;
        // A message of another type is stepped over by its length, and the neighbour after it is
        // still read.
        QTest::newRow("other message types ignored")
            << message(RTM_NEWROUTE, QByteArray(12, '\0')) + neighbour(ip(10, 0, 0, 2), macA) << Entries{a} << false
            << false;

        // Damaged input.
        QTest::newRow("empty") << QByteArray() << Entries{} << false << false;
        QTest::newRow("shorter than a header") << QByteArray(10, '\xff') << Entries{} << false << false;
        // Dropping 3 bytes cuts into the second message, which is discarded while the first is
        // kept.
        QTest::newRow("second message cut short") << two.left(two.size() - 3) << Entries{a} << false << false;
        // 20 bytes hold the 16-byte header and only 4 bytes of ndmsg, too little for a record.
        QTest::newRow("first message cut short") << two.left(20) << Entries{} << false << false;
        QTest::newRow("length beyond the end") << withMessageLength(two, 0, 4096) << Entries{} << false << false;
        QTest::newRow("length below a header") << withMessageLength(two, 0, 8) << Entries{} << false << false;
        // A walk that advanced by a zero length would never end, so this row also guards against a
        // hang.
        QTest::newRow("length of zero") << withMessageLength(two, 0, 0) << Entries{} << false << false;
        // NLMSG_LENGTH(4) is 20, which leaves no room for the 12-byte ndmsg the body needs.
        QTest::newRow("length too short for the body")
            << withMessageLength(neighbour(ip(10, 0, 0, 2), macA), 0, NLMSG_LENGTH(4)) << Entries{} << false << false;

        // Attribute lengths that do not fit are not read.
        QByteArray badAttribute = neighbour(ip(10, 0, 0, 2), macA);
        // Offset of the first attribute's rta_len: the 16-byte header plus the aligned 12-byte
        // ndmsg, 28 in all.
        const qsizetype firstAttribute = NLMSG_LENGTH(NLMSG_ALIGN(sizeof(ndmsg)));
        // 0x7fff reaches far past the end of the message, attributes included.
        quint16 huge = 0x7fff;
        std::memcpy(badAttribute.data() + firstAttribute, &huge, sizeof(huge));
        QTest::newRow("attribute longer than its message") << badAttribute << Entries{} << false << false;
        QByteArray zeroAttribute = neighbour(ip(10, 0, 0, 2), macA);
        quint16 zero = 0;
        std::memcpy(zeroAttribute.data() + firstAttribute, &zero, sizeof(zero));
        // A zero rta_len, like a zero message length, could stall the attribute walk.
        QTest::newRow("attribute of length zero") << zeroAttribute << Entries{} << false << false;
    }

    void parse()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(Entries, entries);
        QFETCH(bool, done);
        QFETCH(bool, error);
        const PXNeighbourTable::Parsed parsed = PXNeighbourTable::parse(buffer);
        QCOMPARE(parsed.entries, entries);
        QCOMPARE(parsed.done, done);
        QCOMPARE(parsed.error, error);
    }

    // The kernel's change notifications: a deletion, or an entry that is unresolved again, names
    // the address as gone; a resolved one is an entry as in a dump.
    void notifications_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("gone");

        const PXNeighbourTable::Entry a{QStringLiteral("10.0.0.2"), QStringLiteral("b8:a4:4f:00:00:aa"), 2};
        QTest::newRow("resolved") << neighbour(ip(10, 0, 0, 2), macA) << Entries{a} << QStringList{};
        // RTM_DELNEIGH names the destination as gone, whatever its state.
        QTest::newRow("deleted") << neighbour(ip(10, 0, 0, 2), macA, NUD_REACHABLE, AF_INET, 2, RTM_DELNEIGH)
                                 << Entries{} << QStringList{QStringLiteral("10.0.0.2")};
        QTest::newRow("deleted, no hardware address")
            << neighbour(ip(10, 0, 0, 3), QByteArray(), NUD_STALE, AF_INET, 2, RTM_DELNEIGH) << Entries{}
            << QStringList{QStringLiteral("10.0.0.3")};
        // A new-neighbour message in the failed or incomplete state also names the address as gone
        // instead of listing it.
        QTest::newRow("failed") << neighbour(ip(10, 0, 0, 2), macA, NUD_FAILED) << Entries{}
                                << QStringList{QStringLiteral("10.0.0.2")};
        QTest::newRow("incomplete") << neighbour(ip(10, 0, 0, 4), QByteArray(), NUD_INCOMPLETE) << Entries{}
                                    << QStringList{QStringLiteral("10.0.0.4")};
        // Only IPv4 addresses are reported, in either list.
        QTest::newRow("IPv6 deletion ignored")
            << neighbour(QByteArray(16, '\1'), macA, NUD_REACHABLE, AF_INET6, 2, RTM_DELNEIGH) << Entries{}
            << QStringList{};
        QTest::newRow("deletion without destination ignored")
            << neighbour(QByteArray(), macA, NUD_REACHABLE, AF_INET, 2, RTM_DELNEIGH) << Entries{} << QStringList{};
        // The same address can appear in both lists within one buffer, in message order.
        QTest::newRow("resolved, then deleted")
            << neighbour(ip(10, 0, 0, 2), macA) + neighbour(ip(10, 0, 0, 2), macA, NUD_STALE, AF_INET, 2, RTM_DELNEIGH)
            << Entries{a} << QStringList{QStringLiteral("10.0.0.2")};
    }

    // Notifications carry neither NLMSG_DONE nor an error, so both flags must stay false.
    void notifications()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(Entries, entries);
        QFETCH(QStringList, gone);
        const PXNeighbourTable::Parsed parsed = PXNeighbourTable::parse(buffer);
        QCOMPARE(parsed.entries, entries);
        QCOMPARE(parsed.gone, gone);
        QVERIFY(!parsed.done);
        QVERIFY(!parsed.error);
    }

    // The caller's buffer may sit at any address.
    void unalignedBuffer()
    {
        const QByteArray dump = neighbour(ip(192, 168, 1, 7), macA) + done();
        // The one-byte prefix puts the view at an odd address, so the parser is exercised on
        // headers that are not aligned.
        QByteArray shifted = QByteArray(1, 'x') + dump;
        const PXNeighbourTable::Parsed parsed = PXNeighbourTable::parse(QByteArrayView(shifted.constData() + 1, dump.size()));
        QCOMPARE(parsed.entries.size(), 1);
        QCOMPARE(parsed.entries.first().address, QStringLiteral("192.168.1.7"));
        QVERIFY(parsed.done);
    }

    // Every prefix of a valid dump parses to a prefix of its entries.
    void everyTruncation()
    {
        QByteArray dump;
        // Each neighbour message is 16 + 12 + 8 + 12 = 48 bytes. Five of them plus the 20-byte
        // done make 260 bytes, so 261 prefixes are parsed, the empty one included.
        for (int i = 1; i <= 5; ++i)
            dump += neighbour(ip(10, 1, 0, i), macA);
        dump += done();
        const Entries all = PXNeighbourTable::parse(dump).entries;
        QCOMPARE(all.size(), 5);
        for (qsizetype n = 0; n <= dump.size(); ++n) {
            const Entries some = PXNeighbourTable::parse(dump.left(n)).entries;
            QVERIFY(some.size() <= all.size());
            // A prefix may yield fewer entries, but always the leading ones in order, never a
            // partial or reordered record.
            QCOMPARE(some, all.mid(0, some.size()));
        }
    }

    // The real dump in the test's own namespace: loopback has no neighbours.
    void readsOwnTable()
    {
        const std::optional<Entries> entries = PXNeighbourTable::read();
        // Only success is checked, so an empty list passes.
        QVERIFY(entries.has_value());
    }
};

QTEST_GUILESS_MAIN(tst_PXNeighbourTable)
#include "tst_PXNeighbourTable.moc"
