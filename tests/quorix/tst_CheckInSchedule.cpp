/*
 * Table tests for CheckInSchedule. retryDelay starts at five minutes, doubles with each attempt
 * and is capped at an hour. remaining gives the wait left until the next daily check-in from the
 * time elapsed since the last one.
 */
#include "QuorixCore/CheckInSchedule.h"

#include <QTest>

using namespace std::chrono_literals;

// Retry delays and the time left until the next regular check-in.
class tst_CheckInSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retryDelay_data();
    void retryDelay();
    void remaining_data();
    void remaining();
};

void tst_CheckInSchedule::retryDelay_data()
{
    QTest::addColumn<qlonglong>("attempt");
    QTest::addColumn<qlonglong>("seconds");
    // Every attempt at or below 1 gets the base 300 seconds, down to the lowest long long.
    QTest::newRow("negative") << qlonglong(-3) << qlonglong(300);
    QTest::newRow("lowest") << qlonglong(std::numeric_limits<long long>::min()) << qlonglong(300);
    QTest::newRow("0") << qlonglong(0) << qlonglong(300);
    QTest::newRow("1") << qlonglong(1) << qlonglong(300);
    // Each attempt doubles the delay as 300 × 2^(attempt−1), so attempt 4 gives 300 × 8 = 2400.
    QTest::newRow("2") << qlonglong(2) << qlonglong(600);
    QTest::newRow("3") << qlonglong(3) << qlonglong(1200);
    QTest::newRow("4") << qlonglong(4) << qlonglong(2400);
    // 300 × 16 = 4800 seconds would exceed the 3600-second cap.
    QTest::newRow("5 is capped, not 80 minutes") << qlonglong(5) << qlonglong(3600);
    QTest::newRow("6") << qlonglong(6) << qlonglong(3600);
    QTest::newRow("1000") << qlonglong(1000) << qlonglong(3600);
    // The largest attempt must still yield the cap.
    QTest::newRow("highest") << qlonglong(std::numeric_limits<long long>::max()) << qlonglong(3600);
}

void tst_CheckInSchedule::retryDelay()
{
    QFETCH(qlonglong, attempt);
    QFETCH(qlonglong, seconds);
    QCOMPARE(CheckInSchedule::retryDelay(attempt).count(), seconds);
}

void tst_CheckInSchedule::remaining_data()
{
    QTest::addColumn<bool>("hasElapsed");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("remainingMs");
    const qint64 hour = 3600 * 1000;
    // With no earlier check-in there is nothing to wait for.
    QTest::newRow("never checked in") << false << qint64(0) << qint64(0);
    QTest::newRow("just now") << true << qint64(0) << 24 * hour;
    QTest::newRow("3 hours") << true << 3 * hour << 21 * hour;
    // Sub-second time is kept: 86,400,000 − 1500 = 86,398,500 ms.
    QTest::newRow("fraction kept") << true << qint64(1500) << 24 * hour - 1500;
    // The result never drops below zero once a day or more has passed.
    QTest::newRow("exactly a day") << true << 24 * hour << qint64(0);
    QTest::newRow("a week") << true << 7 * 24 * hour << qint64(0);
    // A clock set back never makes the wait longer than a day.
    QTest::newRow("clock set back") << true << -5 * hour << 24 * hour;
}

void tst_CheckInSchedule::remaining()
{
    QFETCH(bool, hasElapsed);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, remainingMs);
    const std::optional<std::chrono::nanoseconds> elapsed =
        hasElapsed ? std::optional<std::chrono::nanoseconds>(std::chrono::milliseconds(elapsedMs)) : std::nullopt;
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(CheckInSchedule::remaining(elapsed)).count(),
             remainingMs);
    QCOMPARE(CheckInSchedule::interval, 86400s);
    // Even the most negative elapsed time gives exactly one day.
    QCOMPARE(CheckInSchedule::remaining(std::chrono::nanoseconds::min()), std::chrono::nanoseconds(24h));
}

QTEST_GUILESS_MAIN(tst_CheckInSchedule)
#include "tst_CheckInSchedule.moc"
