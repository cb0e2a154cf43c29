/*
 * Checks ServiceDate::parse against a table of texts and the instants they stand for. Accepted
 * texts are ISO 8601 date-times with a T separator, an upper-case Z or a numeric offset with or
 * without a colon, and a fraction of any length; each is compared as milliseconds since 1970 UTC.
 * Missing zones, stray blanks, impossible fields and non-ASCII digits must give no value, and so
 * must a missing text.
 */
#include "QuorixCore/ServiceDate.h"

#include <QTest>
#include <QTimeZone>

// The service's date texts.
class tst_ServiceDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void absentText();
};

void tst_ServiceDate::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msecs"); // since 1970 UTC; -1 for no date

    // Builds each expected instant in UTC, so offset rows compare after conversion: 07:06:07+0200
    // becomes 05:06:07Z.
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    QTest::newRow("fraction, Z") << "2025-03-04T05:06:07.250Z" << at(2025, 3, 4, 5, 6, 7, 250);
    QTest::newRow("no fraction, Z") << "2025-03-04T05:06:07Z" << at(2025, 3, 4, 5, 6, 7, 0);
    QTest::newRow("one fraction digit") << "2025-03-04T05:06:07.5Z" << at(2025, 3, 4, 5, 6, 7, 500);
    // Digits past the third are dropped, not rounded: .123456 gives 123 ms.
    QTest::newRow("six fraction digits") << "2025-03-04T05:06:07.123456Z" << at(2025, 3, 4, 5, 6, 7, 123);
    QTest::newRow("offset") << "2025-03-04T07:06:07+0200" << at(2025, 3, 4, 5, 6, 7, 0);
    QTest::newRow("offset with colon") << "2025-03-04T00:06:07-05:00" << at(2025, 3, 4, 5, 6, 7, 0);
    // At -01:00, 23:30 on 4 March is 00:30 UTC on 5 March.
    QTest::newRow("offset crosses the day") << "2025-03-04T23:30:00-0100" << at(2025, 3, 5, 0, 30, 0, 0);
    QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << at(2024, 2, 29, 12, 0, 0, 0);

    QTest::newRow("no zone") << "2025-03-04T05:06:07" << qint64(-1);
    QTest::newRow("no zone, fraction") << "2025-03-04T05:06:07.250" << qint64(-1);
    QTest::newRow("date only") << "2025-03-04" << qint64(-1);
    QTest::newRow("time only") << "05:06:07Z" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("blank separator") << "2025-03-04 05:06:07Z" << qint64(-1);
    QTest::newRow("lower-case z") << "2025-03-04T05:06:07z" << qint64(-1);
    QTest::newRow("trailing line break") << "2025-03-04T05:06:07Z\n" << qint64(-1);
    QTest::newRow("leading blank") << " 2025-03-04T05:06:07Z" << qint64(-1);
    QTest::newRow("empty fraction") << "2025-03-04T05:06:07.Z" << qint64(-1);
    QTest::newRow("month 13") << "2025-13-04T05:06:07Z" << qint64(-1);
    QTest::newRow("February 30") << "2025-02-30T05:06:07Z" << qint64(-1);
    QTest::newRow("hour 24") << "2025-03-04T24:00:00Z" << qint64(-1);
    QTest::newRow("offset hour 24") << "2025-03-04T05:06:07+2400" << qint64(-1);
    QTest::newRow("non-ascii digits") << QStringLiteral("2025-03-04T05:06:0\u0667Z") << qint64(-1);
}

void tst_ServiceDate::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, msecs);
    const std::optional<QDateTime> date = ServiceDate::parse(text);
    // A negative msecs marks a row that must not parse. The failure message prints whatever was
    // wrongly parsed, which makes a bad accept easy to read.
    if (msecs < 0) {
        QVERIFY2(!date, qPrintable(date ? date->toString(Qt::ISODateWithMs) : QString()));
        return;
    }
    QVERIFY(date);
    QCOMPARE(date->toMSecsSinceEpoch(), msecs);
}

void tst_ServiceDate::absentText()
{
    QVERIFY(!ServiceDate::parse(std::nullopt));
}

QTEST_GUILESS_MAIN(tst_ServiceDate)
#include "tst_ServiceDate.moc"
