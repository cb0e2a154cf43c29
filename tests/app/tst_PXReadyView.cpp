#include "Pexora/app/PXReadyView.h"
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXTag.h"

#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <cmath>
#include <QTest>

using Frame = PXReadyView::PulseFrame;

class tst_PXReadyView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void pulseFrame_data();
    void pulseFrame();
    void pulseStartsOnceWhenShown();
    void reducedMotionKeepsTheButtonStill();
    void ringRegionCoversTheRing_data();
    void ringRegionCoversTheRing();
    void framesLeaveNoTrails();
    void contents();
    void buttons();
    void accountFocusRingIsWhole();
};

void tst_PXReadyView::cleanup()
{
    PXMotion::instance().setReduceMotion(false);
}

void tst_PXReadyView::pulseFrame_data()
{
    QTest::addColumn<bool>("pulse");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<qreal>("ringScale");
    QTest::addColumn<qreal>("ringOpacity");
    QTest::addColumn<qreal>("buttonScale");
    QTest::newRow("at rest") << false << 1.0 << 1.0 << 0.8 << 0.98;
    QTest::newRow("start") << true << 0.0 << 1.0 << 0.8 << 0.98;
    // The ring ends each 2.2 s round grown and faded, then starts over.
    QTest::newRow("ring end") << true << 2.1999 << 1.9 << 0.0 << -1.0;
    QTest::newRow("ring restarts") << true << 2.2 << 1.0 << 0.8 << -1.0;
    // The breath goes up in 1.6 s and back down in the next 1.6 s.
    QTest::newRow("breath top") << true << 1.6 << -1.0 << -1.0 << 1.03;
    QTest::newRow("breath half way down") << true << 2.4 << -1.0 << -1.0 << 1.005;
    QTest::newRow("breath bottom") << true << 3.2 << -1.0 << -1.0 << 0.98;
}

void tst_PXReadyView::pulseFrame()
{
    QFETCH(bool, pulse);
    QFETCH(double, elapsed);
    QFETCH(qreal, ringScale);
    QFETCH(qreal, ringOpacity);
    QFETCH(qreal, buttonScale);
    const Frame frame = PXReadyView::pulseFrame(pulse, elapsed);
    // -1: not looked at in this row.
    if (ringScale >= 0)
        QVERIFY2(qAbs(frame.ringScale - ringScale) < 1e-3, qPrintable(QString::number(frame.ringScale)));
    if (ringOpacity >= 0)
        QVERIFY2(qAbs(frame.ringOpacity - ringOpacity) < 1e-3, qPrintable(QString::number(frame.ringOpacity)));
    if (buttonScale >= 0)
        QVERIFY2(qAbs(frame.buttonScale - buttonScale) < 1e-3, qPrintable(QString::number(frame.buttonScale)));
}

void tst_PXReadyView::pulseStartsOnceWhenShown()
{
    PXReadyView view;
    view.resize(1120, 780);
    QVERIFY(!view.pulse());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.pulse());
    QVERIFY(view.isAnimating());
    view.hide();
    // Hidden: nothing runs, and the pulse stays set.
    QVERIFY(!view.isAnimating());
    QVERIFY(view.pulse());
    view.show();
    QVERIFY(view.isAnimating());
}

void tst_PXReadyView::reducedMotionKeepsTheButtonStill()
{
    PXMotion::instance().setReduceMotion(true);
    PXReadyView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.pulse());
    QVERIFY(!view.isAnimating());
    QCOMPARE(view.currentPulseFrame(), Frame{});
    // Turning it off later does not start the pulse while the screen stays.
    PXMotion::instance().setReduceMotion(false);
    QVERIFY(!view.isAnimating());
    QCOMPARE(view.radar()->mode(), PXRadarView::Mode::idle);
}

void tst_PXReadyView::ringRegionCoversTheRing_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("lineWidth");
    QTest::newRow("at the button") << 52.0 << 1.5;
    QTest::newRow("half grown") << 78.3 << 2.2;
    QTest::newRow("grown") << 101.8 << 2.9;
    QTest::newRow("a growing band") << 90.0 << 12.0;
}

void tst_PXReadyView::ringRegionCoversTheRing()
{
    QFETCH(qreal, radius);
    QFETCH(qreal, lineWidth);
    const QPointF centre(107.5, 107.5);
    const QRegion region = PXReadyView::ringRegion(centre, radius, lineWidth);
    // Every pixel the ring touches, with its antialiased edges.
    for (int i = 0; i < 720; ++i) {
        const double a = i * M_PI / 360;
        for (qreal r : {radius + 0.9, radius - lineWidth / 2, radius - lineWidth - 0.9}) {
            const QPoint p(int(std::floor(centre.x() + r * std::cos(a))), int(std::floor(centre.y() + r * std::sin(a))));
            QVERIFY2(region.contains(p), qPrintable(QStringLiteral("(%1, %2) r=%3").arg(p.x()).arg(p.y()).arg(r)));
        }
    }
    // Never the disc inside, nor far outside.
    QVERIFY(!region.contains(centre.toPoint()));
    QVERIFY(!region.contains(QPoint(int(centre.x() + radius - lineWidth - 12), int(centre.y()))));
    QVERIFY(!region.contains(QPoint(int(centre.x() + radius + 12), int(centre.y()))));
    const qreal beyond = (radius + 20) / std::sqrt(2.0);
    const qreal within = (radius - lineWidth - 20) / std::sqrt(2.0);
    QVERIFY(!region.contains(QPointF(centre.x() + beyond, centre.y() + beyond).toPoint()));
    QVERIFY(!region.contains(QPointF(centre.x() - within, centre.y() - within).toPoint()));
}

// The screen repaints only what moved each frame; what it shows must be what a full repaint at
// the same moment shows.
void tst_PXReadyView::framesLeaveNoTrails()
{
    double now = 1000;
    PXAnimationClock::instance().setTimeSource([&now] { return now; });
    PXReadyView view;
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.isAnimating());
    auto frame = [&now](double at) {
        now = at;
        QSignalSpy tick(&PXAnimationClock::instance(), &PXAnimationClock::ticked);
        QVERIFY(tick.wait(200));
        QCoreApplication::sendPostedEvents();
    };
    // Through a breath and across the ring's restart, one tick and its repaint per step.
    for (double t = 1000; t < 1003.0; t += 1.0 / 30)
        frame(t);
    // Then on to the top of the next breath, and one long step in which only the ring moves
    // (the breath holds its size there), far enough to leave a trail if one were left.
    for (double t = 1003.0; t < 1004.6; t += 1.0 / 30)
        frame(t);
    frame(1004.95);
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    PXAnimationClock::instance().setTimeSource({});
    QCOMPARE(shown.size(), full.size());
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = full.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2 || qAbs(qBlue(a) - qBlue(b)) > 2)
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

void tst_PXReadyView::contents()
{
    PXReadyView view;
    QStringList chips;
    for (const PXTag *tag : view.findChildren<PXTag *>())
        chips.append(tag->text());
    QCOMPARE(chips, PXReadyView::probeChips());
    QCOMPARE(chips, (QStringList{"ONVIF", "RTSP", "mDNS", "SSDP", "ARP", "HTTP"}));
    QCOMPARE(PXReadyView::explanation(),
             QStringLiteral("Pexora checks the network this computer is on for cameras and streaming devices."));
    QCOMPARE(view.startButton()->text(), QStringLiteral("Start Scan"));
    QCOMPARE(view.startButton()->symbol(), QStringLiteral("dot.radiowaves.left.and.right"));
    QCOMPARE(view.playButton()->accessibleName(), QStringLiteral("Start scan"));
    QCOMPARE(view.accountButton()->accessibleName(), QStringLiteral("Account"));
}

void tst_PXReadyView::buttons()
{
    PXReadyView view;
    view.resize(1120, 780);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy start(&view, &PXReadyView::startScanRequested);
    QSignalSpy account(&view, &PXReadyView::accountRequested);
    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    QTest::mouseClick(view.startButton(), Qt::LeftButton);
    QTest::mouseClick(view.accountButton(), Qt::LeftButton);
    QCOMPARE(start.size(), 2);
    QCOMPARE(account.size(), 1);
}

// The Account button sits at the column's right edge: its focus ring, drawn a few points around
// it, shows on every side.
void tst_PXReadyView::accountFocusRingIsWhole()
{
    PXReadyView view;
    view.resize(1120, 780);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    PXButton *button = view.accountButton();
    const QImage before = view.grab().toImage();
    // The window's first focus lands on it without a ring; the keyboard's brings the ring.
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->showsFocusRing());
    const QImage after = view.grab().toImage();
    const qreal dpr = after.devicePixelRatio();
    const QRect frame(button->mapTo(&view, QPoint(0, 0)), button->size());
    const QPoint centre = frame.center();
    // The ring's stroke lies 2 to 4 points outside the button's edge.
    const QList<QPoint> sides{{frame.x() + frame.width() + 3, centre.y()}, {frame.x() - 3, centre.y()},
                              {centre.x(), frame.y() - 3}, {centre.x(), frame.y() + frame.height() + 3}};
    for (const QPoint &at : sides) {
        const QPoint px(int(at.x() * dpr), int(at.y() * dpr));
        const QColor was = before.pixelColor(px);
        const QColor is = after.pixelColor(px);
        const int change = std::abs(is.red() - was.red()) + std::abs(is.green() - was.green()) + std::abs(is.blue() - was.blue());
        QVERIFY2(change > 60, qPrintable(QStringLiteral("no ring at %1,%2").arg(at.x()).arg(at.y())));
    }
}

QTEST_MAIN(tst_PXReadyView)
#include "tst_PXReadyView.moc"
