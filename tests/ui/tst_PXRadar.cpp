// The radar: blip placement and caps, the sweep and the fade, geometry, drawing and animation.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// This paints the static layer and then the dynamic frame onto a 300 by 300 image with a dark
// fill, centred at (150, 150). Counts default to zero, which gives no blips.
QImage renderRadar(PXRadarView::Mode mode, double sweep, bool reduce, qint64 cameras = 0, qint64 possible = 0,
                   qint64 other = 0)
{
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(5, 11, 26));
    QPainter p(&image);
    PXRadarView::drawStatic(p, QSizeF(300, 300), PXTheme::accent);
    PXRadarView::Frame f;
    f.mode = mode;
    f.tint = PXTheme::accent;
    f.blips = PXRadarView::blips(cameras, possible, other);
    f.sweep = sweep;
    f.reduceMotion = reduce;
    PXRadarView::drawDynamic(p, QSizeF(300, 300), f);
    return image;
}

// Sum of the red, green and blue channels, from 0 to 765.
int brightness(const QImage &image, QPointF at)
{
    const QRgb c = image.pixel(at.toPoint());
    return qRed(c) + qGreen(c) + qBlue(c);
}

// In screen coordinates y grows downward. Angle 0 is three o'clock, pi/2 is six o'clock, -pi/2 is
// straight up, and increasing angles turn clockwise.
QPointF polar(double angle, double radius)
{
    return QPointF(150 + radius * std::cos(angle), 150 + radius * std::sin(angle));
}

} // namespace

class tst_PXRadar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Motion is forced on so that sweep, fade and animation results do not depend on the desktop
    // or the environment.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(false);
    }

    // Blip caps are 16 red cameras, 12 yellow possible and 24 grey others. Negative counts give no
    // blips.
    void blipCaps_data()
    {
        QTest::addColumn<qint64>("cameras");
        QTest::addColumn<qint64>("possible");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("yellow");
        QTest::addColumn<int>("grey");
        QTest::newRow("none") << qint64(0) << qint64(0) << qint64(0) << 0 << 0 << 0;
        QTest::newRow("few") << qint64(2) << qint64(3) << qint64(4) << 2 << 3 << 4;
        QTest::newRow("at caps") << qint64(16) << qint64(12) << qint64(24) << 16 << 12 << 24;
        QTest::newRow("above caps") << qint64(20) << qint64(30) << qint64(100) << 16 << 12 << 24;
        QTest::newRow("negative counts") << qint64(-3) << qint64(-1) << qint64(-7) << 0 << 0 << 0;
    }
    void blipCaps()
    {
        QFETCH(qint64, cameras);
        QFETCH(qint64, possible);
        QFETCH(qint64, other);
        QFETCH(int, red);
        QFETCH(int, yellow);
        QFETCH(int, grey);
        const auto blips = PXRadarView::blips(cameras, possible, other);
        QCOMPARE(blips.size(), red + yellow + grey);
        // Others first, then possible, cameras last: cameras are drawn on top.
        for (int i = 0; i < blips.size(); ++i) {
            const QColor expected = i < grey ? PXTheme::textSecondary : i < grey + yellow ? PXTheme::yellow : PXTheme::red;
            QCOMPARE(blips[i].color, expected);
            // Each blip lies between 42% and 92% of the radius, at an angle in [0, 2pi).
            QVERIFY(blips[i].distance >= 0.42 && blips[i].distance < 0.92);
            QVERIFY(blips[i].angle >= 0 && blips[i].angle < 2 * pi);
        }
    }

    // Each row places a single blip and pins its angle and distance to three decimals. Placement
    // is therefore deterministic, not random per call.
    void blipPositions_data()
    {
        QTest::addColumn<qint64>("cameras");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("distance");
        QTest::newRow("index 100") << qint64(1) << qint64(0) << 5.865 << 0.552;
        QTest::newRow("index 300") << qint64(0) << qint64(1) << 3.394 << 0.498;
    }
    void blipPositions()
    {
        QFETCH(qint64, cameras);
        QFETCH(qint64, other);
        QFETCH(double, angle);
        QFETCH(double, distance);
        const auto blips = PXRadarView::blips(cameras, 0, other);
        QCOMPARE(blips.size(), 1);
        QVERIFY2(std::abs(blips[0].angle - angle) < 0.001, qPrintable(QString::number(blips[0].angle)));
        QVERIFY2(std::abs(blips[0].distance - distance) < 0.001, qPrintable(QString::number(blips[0].distance)));
    }

    // One more camera adds a single blip at the end, because cameras come last. Every earlier blip
    // stays equal, so existing blips do not move when a device is found.
    void addingADeviceMovesNoOtherBlip()
    {
        const auto before = PXRadarView::blips(3, 2, 5);
        const auto after = PXRadarView::blips(4, 2, 5);
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.mid(0, before.size()), before);
        QCOMPARE(PXRadarView::blips(3, 2, 5), before); // the same counts give the same picture
    }

    // One turn takes 3.2 s, so the angle is 2pi · (t mod 3.2) / 3.2. For example, 0.8 s gives
    // pi/2. At 790000000.8 s the remainder is still 0.8, because 3.2 × 246875000 = 790000000. A
    // time of -0.8 wraps to 1.5pi, so negative times count forward. When not animating the angle
    // is -pi/2 whatever the time.
    void sweepAngle_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("animating");
        QTest::addColumn<double>("angle");
        QTest::newRow("start of a turn") << 0.0 << true << 0.0;
        QTest::newRow("quarter") << 0.8 << true << pi / 2;
        QTest::newRow("half") << 1.6 << true << pi;
        QTest::newRow("full turn wraps") << 3.2 << true << 0.0;
        QTest::newRow("second turn") << 4.0 << true << pi / 2;
        QTest::newRow("today") << 790000000.8 << true << pi / 2;
        QTest::newRow("before the reference date") << -0.8 << true << 1.5 * pi;
        QTest::newRow("still points up") << 4.0 << false << -pi / 2;
    }
    void sweepAngle()
    {
        QFETCH(double, seconds);
        QFETCH(bool, animating);
        QFETCH(double, angle);
        const double got = PXRadarView::sweepAngle(seconds, animating);
        // Angles are accepted if they are equal modulo a full turn.
        QVERIFY2(std::abs(got - angle) < 1e-6 || std::abs(std::abs(got - angle) - 2 * pi) < 1e-6,
                 qPrintable(QString::number(got)));
    }

    // The fade is 1 right after the sweep passes, 0.425 half a turn later, and 0.3 from three
    // quarters on until it is passed again. Idle, complete and reduced motion always give 1.
    void blipFade_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<double>("behind"); // how far the sweep has travelled past the blip
        QTest::addColumn<double>("fade");
        const int scanning = int(PXRadarView::Mode::scanning);
        QTest::newRow("just passed") << scanning << false << 0.0 << 1.0;
        QTest::newRow("half a turn ago") << scanning << false << pi << 0.425;
        QTest::newRow("three quarters ago") << scanning << false << 1.5 * pi << 0.3;
        QTest::newRow("about to be passed") << scanning << false << 2 * pi - 0.01 << 0.3;
        QTest::newRow("reduced motion") << scanning << true << pi << 1.0;
        QTest::newRow("idle") << int(PXRadarView::Mode::idle) << false << pi << 1.0;
        QTest::newRow("complete") << int(PXRadarView::Mode::complete) << false << pi << 1.0;
    }
    void blipFade()
    {
        QFETCH(int, mode);
        QFETCH(bool, reduce);
        QFETCH(double, behind);
        QFETCH(double, fade);
        const double blip = 1.0;
        QVERIFY(std::abs(PXRadarView::blipFade(blip + behind, blip, PXRadarView::Mode(mode), reduce) - fade) < 1e-9);
        // The same with the sweep a whole turn earlier.
        QVERIFY(std::abs(PXRadarView::blipFade(blip + behind - 2 * pi, blip, PXRadarView::Mode(mode), reduce) - fade) < 1e-9);
    }

    // Only scanning mode with motion allowed animates.
    void animatesOnlyWhileScanning()
    {
        QVERIFY(PXRadarView::isAnimating(PXRadarView::Mode::scanning, false));
        QVERIFY(!PXRadarView::isAnimating(PXRadarView::Mode::scanning, true));
        QVERIFY(!PXRadarView::isAnimating(PXRadarView::Mode::idle, false));
        QVERIFY(!PXRadarView::isAnimating(PXRadarView::Mode::complete, false));
    }

    // For 300 by 300, r0 is 150 and R is 126, which is 0.84 of r0. There are 72 ticks, one every 5
    // degrees. Every sixth is major, every 30 degrees, starting at three o'clock. Major ticks run
    // from 0.9 r0 (135) to 0.98 r0 (147), and minor ticks start at 139.5.
    void geometryOf300()
    {
        const auto g = PXRadarView::geometry(QSizeF(300, 300));
        QCOMPARE(g.r0, 150.0);
        QVERIFY(std::abs(g.R - 126) < 1e-9);
        const auto ticks = PXRadarView::ticks(g);
        QCOMPARE(ticks.size(), 72);
        QCOMPARE(std::count_if(ticks.begin(), ticks.end(), [](const auto &t) { return t.major; }), 12);
        QVERIFY(ticks[0].major);
        QVERIFY((ticks[0].line.p1() - QPointF(285, 150)).manhattanLength() < 1e-9); // 135 right of centre
        QVERIFY((ticks[0].line.p2() - QPointF(297, 150)).manhattanLength() < 1e-9); // 147
        QVERIFY(!ticks[1].major);
        QVERIFY(std::abs(ticks[1].line.length() - 7.5) < 1e-9); // 139.5 to 147
        QVERIFY(ticks[6].major);
        // A canvas that is not square uses the largest centred square.
        const auto wide = PXRadarView::geometry(QSizeF(400, 300));
        QCOMPARE(wide.r0, 150.0);
        QCOMPARE(wide.centre, QPointF(200, 150));
    }

    // Idle and complete must render identical pixels, while the scanning frame must differ.
    void idleAndCompleteLookAlike()
    {
        const QImage idle = renderRadar(PXRadarView::Mode::idle, 1.0, false, 2, 3, 4);
        const QImage complete = renderRadar(PXRadarView::Mode::complete, 1.0, false, 2, 3, 4);
        QCOMPARE(idle, complete);
        QVERIFY(idle != renderRadar(PXRadarView::Mode::scanning, 1.0, false, 2, 3, 4));
    }

    void trailFollowsBehindTheSweep()
    {
        // Still form while motion is reduced: the sweep points straight up, and its trail lies
        // counter-clockwise of it on screen (the sweep turns clockwise).
        const double up = PXRadarView::sweepAngle(123.4, false);
        const QImage image = renderRadar(PXRadarView::Mode::scanning, up, true);
        // The sweep line at radius 80 must be far brighter than a point 6 px to its right.
        QVERIFY(brightness(image, polar(up, 80)) > brightness(image, polar(up, 80) + QPointF(6, 0)) + 100);
        // Since polar turns clockwise as the angle grows, subtracting 0.15 rad probes behind the
        // sweep, that is counter-clockwise of it.
        const int behind = brightness(image, polar(up - 0.15, 100));
        const int ahead = brightness(image, polar(up + 0.15, 100));
        QVERIFY2(behind > ahead + 40, qPrintable(QStringLiteral("%1 vs %2").arg(behind).arg(ahead)));
        // Past 28% of a turn the trail is gone.
        QCOMPARE(brightness(image, polar(up - 0.35 * 2 * pi, 100)), brightness(image, polar(up + 0.35 * 2 * pi, 100)));
    }

    void ticksAreDrawnOutsideTheScope()
    {
        const QImage image = renderRadar(PXRadarView::Mode::idle, 0, false);
        // x = 291 is 141 px from the centre, inside the 135 to 147 span of the major tick. At that
        // radius, 6 px is about 2.4 degrees, close to half the 5-degree spacing.
        const int tick = brightness(image, QPointF(291, 150));     // the major tick at three o'clock
        const int between = brightness(image, QPointF(291, 156)); // half way to the next tick
        QVERIFY2(tick > between + 150, qPrintable(QStringLiteral("%1 vs %2").arg(tick).arg(between)));
    }

    // Here staticRenderCount counts static-layer renders. Changing counts or mode must reuse the
    // cached layer, while a new tint or size renders it again. A fixed time keeps the frames
    // comparable.
    void cachesTheStaticLayer()
    {
        PXAnimationClock::instance().setTimeSource([] { return 10.0; });
        PXRadarView radar(PXRadarView::Mode::complete, PXTheme::accent, 1, 1, 1);
        radar.resize(200, 200);
        radar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&radar));
        // The first paint arrives asynchronously after exposure, so the count is polled.
        QTRY_COMPARE(radar.staticRenderCount(), 1);
        radar.setCounts(5, 5, 5);
        radar.setMode(PXRadarView::Mode::scanning);
        // repaint() paints at once, so the counts can be checked immediately afterwards.
        radar.repaint();
        QCOMPARE(radar.staticRenderCount(), 1);
        radar.setTint(PXTheme::red);
        radar.repaint();
        QCOMPARE(radar.staticRenderCount(), 2);
        radar.resize(240, 240);
        radar.repaint();
        QCOMPARE(radar.staticRenderCount(), 3);
        PXAnimationClock::instance().setTimeSource({});
    }

    // Running requires all three at once: shown, scanning and motion allowed. The radar follows
    // each change immediately. With this radar the only subscriber in the test, leaving scanning
    // stops the clock too.
    void sweepsOnlyWhileItMeansSomething()
    {
        PXRadarView radar(PXRadarView::Mode::idle, PXTheme::accent);
        radar.resize(200, 200);
        QVERIFY(!radar.isRunning()); // not shown yet
        radar.setMode(PXRadarView::Mode::scanning);
        QVERIFY(!radar.isRunning());
        radar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&radar));
        QVERIFY(radar.isRunning());
        QVERIFY(PXAnimationClock::instance().isRunning());
        PXMotion::instance().setReduceMotion(true);
        QVERIFY(!radar.isRunning());
        PXMotion::instance().setReduceMotion(false);
        QVERIFY(radar.isRunning());
        radar.hide();
        QVERIFY(!radar.isRunning());
        radar.show();
        QVERIFY(radar.isRunning());
        radar.setMode(PXRadarView::Mode::complete);
        QVERIFY(!radar.isRunning());
        QVERIFY(!PXAnimationClock::instance().isRunning());
    }

    // Pixel (46, 2) at the top centre is opaque and (2, 2) in the corner is clear. So a round disc
    // fills the 92-pixel frame.
    void emblemScalesWithItsSize()
    {
        PXRadarEmblem emblem(QStringLiteral("checkmark.shield.fill"), PXTheme::green, 92);
        QCOMPARE(emblem.size(), QSize(92, 92));
        QImage image(92, 92, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        PXRadarEmblem::paint(p, QRectF(0, 0, 92, 92), emblem.symbol(), emblem.tint());
        p.end();
        QCOMPARE(qAlpha(image.pixel(46, 2)), 255); // the opaque disc reaches the frame
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);    // and is round
    }
};

QTEST_MAIN(tst_PXRadar)
#include "tst_PXRadar.moc"
