// The reduce-motion setting and the one animation clock.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

class FrameCounter : public QWidget
{
public:
    int frames = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++frames; }
};

} // namespace

class tst_PXMotion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(PXMotion::settingsKey());
    }

    void cleanup()
    {
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().reload();
        PXAnimationClock::instance().setTimeSource({});
    }

    void settingAndEnvironment_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("reduce");
        QTest::newRow("stored off") << QByteArray() << false << false;
        QTest::newRow("stored on") << QByteArray() << true << true;
        QTest::newRow("environment on") << QByteArray("1") << false << true;
        QTest::newRow("environment off wins") << QByteArray("0") << true << false;
        QTest::newRow("environment junk ignored") << QByteArray("maybe") << true << true;
    }
    void settingAndEnvironment()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, stored);
        QFETCH(bool, reduce);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(stored);
        QCOMPARE(QSettings().value(PXMotion::settingsKey()).toBool(), stored);
        if (!env.isEmpty())
            qputenv("PEXORA_REDUCE_MOTION", env);
        PXMotion::instance().reload();
        QCOMPARE(PXMotion::instance().reduceMotion(), reduce);
    }

    void changeIsAnnouncedOnce()
    {
        PXMotion::instance().setReduceMotion(false);
        QSignalSpy changed(&PXMotion::instance(), &PXMotion::reduceMotionChanged);
        PXMotion::instance().setReduceMotion(true);
        PXMotion::instance().setReduceMotion(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), true);
        PXMotion::instance().setReduceMotion(false);
        QCOMPARE(changed.count(), 2);
    }

    void clockRunsOnlyWithSubscribers()
    {
        auto &clock = PXAnimationClock::instance();
        QCOMPARE(clock.subscriberCount(), 0);
        QVERIFY(!clock.isRunning());
        FrameCounter a, b;
        a.show();
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        clock.subscribe(&a);
        clock.subscribe(&a);
        QCOMPARE(clock.subscriberCount(), 1);
        QVERIFY(clock.isRunning());
        const int before = a.frames;
        QTRY_VERIFY(a.frames >= before + 5); // repainted frame after frame
        const int bFrames = b.frames;
        QTest::qWait(100);
        QCOMPARE(b.frames, bFrames); // nobody repaints what did not subscribe
        clock.unsubscribe(&a);
        QVERIFY(!clock.isRunning());
        {
            FrameCounter gone;
            clock.subscribe(&gone);
            QVERIFY(clock.isRunning());
        }
        QCOMPARE(clock.subscriberCount(), 0); // a destroyed subscriber leaves
        QVERIFY(!clock.isRunning());
    }

    void halfRateSubscribersPaintEveryOtherFrame()
    {
        auto &clock = PXAnimationClock::instance();
        FrameCounter slow, fast;
        slow.show();
        fast.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slow));
        QVERIFY(QTest::qWaitForWindowExposed(&fast));
        QSignalSpy ticked(&clock, &PXAnimationClock::ticked);

        // Beside a full-rate subscriber: every other tick.
        clock.subscribe(&slow, PXAnimationClock::Rate::half);
        clock.subscribe(&fast);
        QTest::qWait(10);
        int slowBefore = slow.frames;
        qsizetype ticksBefore = ticked.count();
        QTRY_VERIFY(ticked.count() >= ticksBefore + 30);
        int painted = slow.frames - slowBefore;
        qsizetype ticks = ticked.count() - ticksBefore;
        QVERIFY2(painted >= ticks / 2 - 2 && painted <= ticks / 2 + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ticks").arg(painted).arg(ticks)));

        // Alone: the clock wakes only for the frames it paints.
        clock.unsubscribe(&fast);
        QTest::qWait(10);
        slowBefore = slow.frames;
        ticksBefore = ticked.count();
        QTRY_VERIFY(ticked.count() >= ticksBefore + 15);
        painted = slow.frames - slowBefore;
        ticks = ticked.count() - ticksBefore;
        QVERIFY2(painted >= ticks - 2, qPrintable(QStringLiteral("%1 paints in %2 ticks").arg(painted).arg(ticks)));
        clock.unsubscribe(&slow);
    }

    void hiddenSubscribersAreNotRepainted()
    {
        auto &clock = PXAnimationClock::instance();
        FrameCounter w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clock.subscribe(&w);
        w.hide();
        const int frames = w.frames;
        QTest::qWait(100);
        QCOMPARE(w.frames, frames);
        clock.unsubscribe(&w);
    }

    void oneTimeForEveryone()
    {
        auto &clock = PXAnimationClock::instance();
        double t = 100;
        clock.setTimeSource([&t] { return t; });
        QCOMPARE(clock.now(), 100.0);
        t = 101.5;
        QCOMPARE(clock.now(), 101.5); // live while idle
        FrameCounter w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy ticked(&clock, &PXAnimationClock::ticked);
        clock.subscribe(&w);
        QVERIFY(ticked.wait(500));
        t = 102;
        QCOMPARE(clock.now(), 101.5); // frozen within a frame while running
        QVERIFY(ticked.wait(500));
        QCOMPARE(clock.now(), 102.0);
        clock.unsubscribe(&w);
        // The wall clock counts from 1 January 2001.
        clock.setTimeSource({});
        const double since2001 = double(QDateTime::currentSecsSinceEpoch()) - PXAnimationClock::referenceDateOffset;
        QVERIFY(qAbs(clock.now() - since2001) < 2);
    }
};

QTEST_MAIN(tst_PXMotion)
#include "tst_PXMotion.moc"
