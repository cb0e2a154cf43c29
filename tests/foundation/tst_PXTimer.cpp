#include "Pexora/probes/PXTimer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

// Intervals are scaled down from the prober's 10 s; the assertions allow for a loaded machine.
class tst_PXTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firesEveryIntervalOnTheCallbackThread()
    {
        QList<qint64> at;
        QThread *ranOn = nullptr;
        QElapsedTimer clock;
        clock.start();
        PXTimer timer(QStringLiteral("test-") + QString::number(__LINE__), 0.1, true, this, [&] {
            at.append(clock.elapsed());
            ranOn = QThread::currentThread();
        });
        QVERIFY(QTest::qWaitFor([&] { return at.size() >= 3; }, 30000));
        QVERIFY2(at.first() >= 90, qPrintable(QString::number(at.first())));
        QCOMPARE(ranOn, thread());
        // Periods count from the start, not from a late call: three calls take three periods.
        QVERIFY2(at[2] >= 270, qPrintable(QString::number(at[2])));
    }

    void settingTheIntervalRestartsThePeriod()
    {
        QList<qint64> at;
        QElapsedTimer clock;
        PXTimer timer(QStringLiteral("restart"), 0.4, true, this, [&] { at.append(clock.elapsed()); });
        QTest::qWait(250);
        clock.start();
        timer.setTimeInterval(0.1);
        QVERIFY(QTest::qWaitFor([&] { return at.size() >= 2; }, 3000));
        QVERIFY2(at[0] >= 80 && at[0] < 350, qPrintable(QString::number(at[0])));
        // The next period counts from the restart too; a late first call on a busy machine may be
        // followed closely by the second.
        QVERIFY2(at[1] >= 180, qPrintable(QString::number(at[1])));
        QCOMPARE(timer.timeInterval(), 0.1);
    }

    void stopBeforeFirstExpiryGivesNoCall()
    {
        int calls = 0;
        PXTimer timer(QStringLiteral("stop"), 0.1, true, this, [&] { ++calls; });
        timer.stop();
        timer.stop(); // harmless
        QTest::qWait(350);
        QCOMPARE(calls, 0);
        timer.setTimeInterval(0.05); // re-armed without a handler: expiries do nothing
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }

    void releaseCancels()
    {
        int calls = 0;
        {
            PXTimer timer(QStringLiteral("release"), 0.1, true, this, [&] { ++calls; });
        }
        QTest::qWait(350);
        QCOMPARE(calls, 0);
    }

    void nonRepeatingFiresOnce()
    {
        int calls = 0;
        PXTimer timer(QStringLiteral("once"), 0.05, false, this, [&] { ++calls; });
        QTest::qWait(400);
        QCOMPARE(calls, 1);
    }

    void destroyedContextGetsNoCall()
    {
        int calls = 0;
        auto *context = new QObject;
        PXTimer timer(QStringLiteral("ctx"), 0.05, true, context, [&] { ++calls; });
        delete context;
        QTest::qWait(300);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(tst_PXTimer)
#include "tst_PXTimer.moc"
