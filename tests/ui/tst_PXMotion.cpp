// The reduce-motion setting (the desktop's, overridden by the program or the environment) and
// the one animation clock.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXDesktopMotion.h"
#include "Pexora/ui/PXMotion.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QtTest>

// Registered so std::optional<bool> can be a QTest data column read with QFETCH. An empty optional
// means no program override.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Counts paint events. This lets a test see whether the animation clock repainted a widget, and
// how often.
class FrameCounter : public QWidget
{
public:
    int frames = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++frames; }
};

} // namespace

// m_config is a temporary folder that serves as the configuration home for the whole run, so the
// tests can write their own kdeglobals.
class tst_PXMotion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    QString kdeglobals() const { return m_config.filePath(QStringLiteral("kdeglobals")); }
    // QSaveFile writes to a temporary file and replaces kdeglobals only on commit. A failed
    // QVERIFY here returns from this helper alone and still marks the test failed.
    void writeKdeglobals(const QByteArray &text)
    {
        // Saved as the desktop saves it: a new file renamed over the old one.
        QSaveFile file(kdeglobals());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        QVERIFY(file.commit());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The desktop of this test: its own configuration folder and no session bus.
        QVERIFY(m_config.isValid());
        // These variables are all set before the first call to PXMotion::instance() at the end of
        // this function.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_config.filePath(QStringLiteral("system"))));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("PEXORA_REDUCE_MOTION");
        QVERIFY(!PXMotion::instance().reduceMotion());
    }

    // This runs after every test function. `!optional` is true only when the optional is empty, so
    // the wait ends once the desktop setting reads as absent again, not merely false.
    void cleanup()
    {
        qunsetenv("PEXORA_REDUCE_MOTION");
        QFile::remove(kdeglobals());
        PXMotion::instance().clearOverride();
        QTRY_VERIFY(!PXMotion::instance().desktop().reduceMotion());
        PXAnimationClock::instance().setTimeSource({});
    }

    // The rows give an order of precedence. The environment beats the override and the override
    // beats the desktop: "1" wins over an override of false, and "0" wins over a desktop that
    // reduces. An environment value other than "0" or "1" falls through to the next source. A
    // desktop factor of 0 reduces motion, and without any source motion is not reduced.
    void desktopOverrideAndEnvironment_data()
    {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<std::optional<bool>>("override");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("reduce");
        const QByteArray off("[KDE]\nAnimationDurationFactor=0\n");
        const QByteArray on("[KDE]\nAnimationDurationFactor=1\n");
        const std::optional<bool> none;
        QTest::newRow("desktop silent") << QByteArray() << none << QByteArray() << false;
        QTest::newRow("desktop off") << off << none << QByteArray() << true;
        QTest::newRow("desktop on") << on << none << QByteArray() << false;
        QTest::newRow("override wins") << off << std::optional<bool>(false) << QByteArray() << false;
        QTest::newRow("override on") << on << std::optional<bool>(true) << QByteArray() << true;
        QTest::newRow("environment on") << on << std::optional<bool>(false) << QByteArray("1") << true;
        QTest::newRow("environment off wins") << off << none << QByteArray("0") << false;
        QTest::newRow("environment junk ignored") << off << none << QByteArray("maybe") << true;
    }
    void desktopOverrideAndEnvironment()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(std::optional<bool>, override);
        QFETCH(QByteArray, env);
        QFETCH(bool, reduce);
        PXMotion &motion = PXMotion::instance();
        if (!desktop.isEmpty()) {
            writeKdeglobals(desktop);
            // Followed while the program runs.
            QTRY_VERIFY(motion.desktop().reduceMotion().has_value());
        }
        if (override)
            motion.setReduceMotion(*override);
        if (!env.isEmpty())
            qputenv("PEXORA_REDUCE_MOTION", env);
        // reload() is called after the environment is set, so the new PEXORA_REDUCE_MOTION is
        // taken into account.
        motion.reload();
        QCOMPARE(motion.reduceMotion(), reduce);
    }

    // Rewriting the file with other keys but the same factor must not emit again. A factor of 0.5,
    // like 1, reads as not reduced and is announced as a second change.
    void desktopChangeIsAnnouncedOnce()
    {
        PXMotion &motion = PXMotion::instance();
        QVERIFY(!motion.reduceMotion());
        QSignalSpy changed(&motion, &PXMotion::reduceMotionChanged);
        writeKdeglobals("[KDE]\nAnimationDurationFactor=0\n");
        // The generous timeout allows for the asynchronous file watch.
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.first().first().toBool(), true);
        QVERIFY(motion.reduceMotion());
        writeKdeglobals("[General]\nName=x\n[KDE]\nAnimationDurationFactor=0\nSingleClick=false\n");
        // This is a negative check, so it waits a fixed time to give a stray signal the chance to
        // arrive.
        QTest::qWait(200);
        QCOMPARE(changed.count(), 1); // the same answer again tells nobody
        writeKdeglobals("[KDE]\nAnimationDurationFactor=0.5\n");
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(!motion.reduceMotion());
    }

    // Setting the same override twice emits once. Only real changes of the answer are announced.
    void overrideChangeIsAnnouncedOnce()
    {
        PXMotion &motion = PXMotion::instance();
        motion.setReduceMotion(false);
        QSignalSpy changed(&motion, &PXMotion::reduceMotionChanged);
        motion.setReduceMotion(true);
        motion.setReduceMotion(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toBool(), true);
        motion.setReduceMotion(false);
        QCOMPARE(changed.count(), 2);
    }

    // Subscribing the same widget twice counts once. The clock runs exactly while it has
    // subscribers, and a destroyed widget drops out of the count with no unsubscribe call.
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
        // QTRY_VERIFY polls with its default timeout until five more paints have arrived.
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

    // While a full-rate subscriber keeps the clock ticking, a half-rate subscriber paints about
    // one tick in two, within ±2. For example, 30 ticks allow 13 to 17 paints. Alone, it paints
    // nearly every tick, so the clock then ticks only for its frames.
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
        // This short wait lets the new subscriptions take effect before the baseline counts are
        // taken.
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

    // A hidden subscriber stays subscribed but must receive no repaints.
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

    // While idle, now() reads the time source on each call. While running, it holds the value
    // sampled at the last tick, so every painter in a frame sees one time.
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
        // After the first tick, changing t has no effect until the next tick.
        QCOMPARE(clock.now(), 101.5); // frozen within a frame while running
        QVERIFY(ticked.wait(500));
        QCOMPARE(clock.now(), 102.0);
        clock.unsubscribe(&w);
        // The wall clock counts from 1 January 2001.
        clock.setTimeSource({});
        // The default source is wall-clock seconds shifted by referenceDateOffset from Unix epoch
        // seconds. It is compared within 2 s.
        const double since2001 = double(QDateTime::currentSecsSinceEpoch()) - PXAnimationClock::referenceDateOffset;
        QVERIFY(qAbs(clock.now() - since2001) < 2);
    }
};

QTEST_MAIN(tst_PXMotion)
#include "tst_PXMotion.moc"
