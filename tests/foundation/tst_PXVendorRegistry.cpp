/*
 * Checks PXVendorRegistry, which maps a MAC address to a vendor name by the longest hex prefix it
 * knows. vendorForMAC uses the registry built into the resource, lookup searches a given hash, and
 * load reads a JSON file into such a hash.
 */
#include "Pexora/probes/PXVendorRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Real prefixes from the IEEE lists as Debian's ieee-data ships them (built into the resource).
class tst_PXVendorRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedRegistry_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("vendor");
        // Colons, dashes, dotted groups and either letter case must all reduce to the same hex
        // digits and find the same vendor.
        QTest::newRow("MA-L colons lower") << "00:d0:ef:12:34:56" << "IGT";
        QTest::newRow("MA-L dashes") << "00-D0-EF-12-34-56" << "IGT";
        QTest::newRow("MA-L dotted") << "00D0.EF12.3456" << "IGT";
        QTest::newRow("MA-M") << "20:85:93:B1:23:45" << "IOG Products LLC";
        QTest::newRow("MA-S") << "70:B3:D5:71:90:01" << "2M Technology";
        // Where a longer assignment covers the address it wins over the shorter one, as
        // longestPrefixWins shows with its own table.
        QTest::newRow("MA-S over MA-L") << "70:B3:D5:F2:F0:01" << "TELEPLATFORMS";
        // No match, too few digits or no hex digits at all give a null QString rather than an
        // error.
        QTest::newRow("unknown") << "02:00:00:00:00:01" << QString();
        QTest::newRow("too short") << "00:D0:E" << QString();
        QTest::newRow("no digits") << "zz:zz:zz:zz" << QString();
    }

    void shippedRegistry()
    {
        QFETCH(QString, mac);
        QFETCH(QString, vendor);
        QCOMPARE(PXVendorRegistry::vendorForMAC(mac), vendor);
    }

    void absentAddressGivesAbsentVendor()
    {
        QVERIFY(PXVendorRegistry::vendorForMAC(QString()).isNull());
    }

    void longestPrefixWins()
    {
        const QHash<QString, QString> registry = {
            {QStringLiteral("AABBCC"), QStringLiteral("six")},
            {QStringLiteral("AABBCC1"), QStringLiteral("seven")},
            {QStringLiteral("AABBCC12F"), QStringLiteral("nine")},
        };
        // Separators are dropped and case ignored: AABBCC12F000 matches the nine-digit key;
        // AABBCC120000 has no nine-digit match but matches AABBCC1; AABBCC220000 falls back to
        // AABBCC.
        QCOMPARE(PXVendorRegistry::lookup(registry, QStringLiteral("aa:bb:cc:12:f0:00")), QStringLiteral("nine"));
        QCOMPARE(PXVendorRegistry::lookup(registry, QStringLiteral("aa:bb:cc:12:00:00")), QStringLiteral("seven"));
        QCOMPARE(PXVendorRegistry::lookup(registry, QStringLiteral("aa:bb:cc:22:00:00")), QStringLiteral("six"));
    }

    void badFilesGiveEmptyRegistry_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("array") << QByteArray("[\"AABBCC\"]");
        QTest::newRow("non-text value") << QByteArray("{\"AABBCC\": 5}");
    }

    void badFilesGiveEmptyRegistry()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("OUIRegistry.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Broken JSON, a top-level array and a non-string value each load as an empty registry,
        // and so does a file that does not exist.
        QVERIFY(PXVendorRegistry::load(path).isEmpty());
        QVERIFY(PXVendorRegistry::load(dir.filePath(QStringLiteral("missing.json"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PXVendorRegistry)
#include "tst_PXVendorRegistry.moc"
