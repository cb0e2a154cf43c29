// The window background: mesh interpolation, the grid and its mask, the glow, and the cache.
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXTheme.h"

#include <QtTest>

namespace {

// Returns the largest difference over the red, green and blue channels, ignoring alpha. For
// example, (10,20,30) against (12,19,30) gives 2.
int channelDistance(QRgb a, QColor b)
{
    return std::max({qAbs(qRed(a) - b.red()), qAbs(qGreen(a) - b.green()), qAbs(qBlue(a) - b.blue())});
}

} // namespace

class tst_PXBackground : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void meshPassesThroughItsControlPoints()
    {
        // Each control point's own colour must come back within one step per channel, which allows
        // for rounding.
        for (const auto &point : PXBackground::meshPoints()) {
            const QColor c = PXBackground::meshColorAt(point.position);
            QVERIFY2(channelDistance(c.rgb(), point.color) <= 1,
                     qPrintable(QStringLiteral("%1,%2").arg(point.position.x()).arg(point.position.y())));
        }
    }

    void meshStaysWithinItsColours()
    {
        // Smooth interpolation of dark colours never brightens past the brightest control point.
        int maxBlue = 0;
        for (const auto &p : PXBackground::meshPoints())
            maxBlue = std::max(maxBlue, p.color.blue());
        // Samples a 21 by 21 grid in steps of 0.05, including both edges. The extra 1 allows for
        // rounding.
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                const QColor c = PXBackground::meshColorAt(QPointF(i / 20.0, j / 20.0));
                QVERIFY(c.blue() <= maxBlue + 1);
            }
        }
        // It darkens from the top to the bottom edge.
        QVERIFY(PXBackground::meshColorAt({0.5, 0}).blue() > PXBackground::meshColorAt({0.5, 0.5}).blue());
        QVERIFY(PXBackground::meshColorAt({0.5, 0.5}).blue() > PXBackground::meshColorAt({0.5, 1}).blue());
    }

    void gridLines_data()
    {
        QTest::addColumn<qreal>("extent");
        QTest::addColumn<QList<qreal>>("lines");
        // Lines fall on multiples of 28 from 0 up to and including the extent. A zero extent still
        // gives the line at 0, and 55.9 stops at 28 because 56 lies beyond it.
        QTest::newRow("zero") << 0.0 << QList<qreal>{0};
        QTest::newRow("one spacing") << 28.0 << QList<qreal>{0, 28};
        QTest::newRow("short of two") << 55.9 << QList<qreal>{0, 28};
        QTest::newRow("exact multiple") << 56.0 << QList<qreal>{0, 28, 56};
        QTest::newRow("100") << 100.0 << QList<qreal>{0, 28, 56, 84};
    }
    void gridLines()
    {
        QFETCH(qreal, extent);
        QFETCH(QList<qreal>, lines);
        QCOMPARE(PXBackground::gridLines(extent), lines);
    }

    void gridMask_data()
    {
        QTest::addColumn<qreal>("distance");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("centre") << 0.0 << 1.0;
        QTest::newRow("inner radius") << 40.0 << 1.0;
        // Opacity stays full out to 40, then falls linearly to 0.25 at 380 and to 0 at 720.
        // Halfway from 40 to 380 gives 1 - 0.75/2 = 0.625, and halfway from 380 to 720 gives
        // 0.25/2 = 0.125.
        QTest::newRow("halfway in") << 210.0 << 0.625;
        QTest::newRow("middle stop") << 380.0 << 0.25;
        QTest::newRow("halfway out") << 550.0 << 0.125;
        QTest::newRow("outer radius") << 720.0 << 0.0;
        QTest::newRow("beyond") << 1500.0 << 0.0;
    }
    void gridMask()
    {
        QFETCH(qreal, distance);
        QFETCH(qreal, opacity);
        // Compared within a small tolerance, because the interpolated values need not be exact in
        // floating point.
        QVERIFY(qAbs(PXBackground::gridMaskOpacity(distance) - opacity) < 1e-9);
    }

    void render_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void render()
    {
        QFETCH(qreal, dpr);
        const QSize size(700, 500);
        // A transparent glow colour gives the background without glow. The image is sized in
        // device pixels, so at 2x it is 1400 by 1000.
        const QImage plain = PXBackground::render(size, dpr, Qt::transparent);
        QCOMPARE(plain.size(), size * dpr);
        QCOMPARE(plain.devicePixelRatio(), dpr);
        const auto &points = PXBackground::meshPoints();
        // Corners away from grid lines show the mesh corners (the dither moves a channel by one).
        QVERIFY(channelDistance(plain.pixel(int(5 * dpr), int(5 * dpr)), points[0].color) <= 2);
        // The bottom-right probe is 5 device pixels in, which is only 2.5 points at 2x.
        QVERIFY(channelDistance(plain.pixel(plain.width() - 5, plain.height() - 5), points[8].color) <= 2);

        // The glow brightens the top centre toward its colour and leaves the bottom alone.
        const QImage glowing = PXBackground::render(size, dpr, PXTheme::accent);
        // Ten points right of the horizontal centre (350) and 6 points down, scaled to device
        // pixels.
        const QPoint top(int(350 * dpr + 10 * dpr), int(6 * dpr));
        QVERIFY(qBlue(glowing.pixel(top)) > qBlue(plain.pixel(top)) + 15);
        const QPoint bottom(plain.width() - 5, plain.height() - 5);
        // Equality is exact: the same pixel carries the same dither, so any glow reaching this
        // corner would show.
        QCOMPARE(glowing.pixel(bottom), plain.pixel(bottom));
    }

    void gridLineIsFaintButThere()
    {
        // At 2x the half-point line on x = 364 covers half of device columns 727 and 728: 3.5% white
        // near the top centre. Columns 8 pixels away carry the same dither.
        const QImage image = PXBackground::render(QSize(700, 500), 2, Qt::transparent);
        // Summing both columns catches the line however its half point is split between them.
        const int onLine = qBlue(image.pixel(727, 20)) + qBlue(image.pixel(728, 20));
        const int offLine = qBlue(image.pixel(735, 20)) + qBlue(image.pixel(736, 20));
        QVERIFY2(onLine >= offLine + 4, qPrintable(QStringLiteral("%1 vs %2").arg(onLine).arg(offLine)));
        // Far from the top centre the mask has faded it out.
        const int farOn = qBlue(image.pixel(55, 980)) + qBlue(image.pixel(56, 980));
        // The line at x = 28 points lands on device columns 55 and 56, and the columns 8 pixels
        // away carry the same dither. A difference of at most 1 means the line has faded out.
        const int farOff = qBlue(image.pixel(63, 980)) + qBlue(image.pixel(64, 980));
        QVERIFY(qAbs(farOn - farOff) <= 1);
    }

    void zeroSizeDrawsNothing()
    {
        // An empty width or height gives a null image rather than an image of zero size.
        QVERIFY(PXBackground::render(QSize(0, 0), 1, PXTheme::accent).isNull());
        QVERIFY(PXBackground::render(QSize(10, 0), 2, PXTheme::accent).isNull());
    }

    void meshScalesWithTheView()
    {
        const QImage small = PXBackground::render(QSize(400, 300), 1, Qt::transparent);
        const QImage large = PXBackground::render(QSize(800, 600), 1, Qt::transparent);
        // The point (241,115) at 400 by 300 maps to about twice its coordinates at 800 by 600. The
        // mesh is placed relative to the view, so both colours agree within the dither.
        QVERIFY(channelDistance(small.pixel(241, 115), large.pixel(483, 231)) <= 2);
    }

    void cachesPerSizeRatioAndGlow()
    {
        PXBackground bg(PXTheme::accent);
        bg.resize(300, 200);
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        // The first exposure renders exactly once. QTRY waits because painting arrives through the
        // event loop.
        QTRY_COMPARE(bg.renderCount(), 1);
        bg.repaint();
        // Both a full and a partial repaint reuse the cached image.
        bg.repaint(QRect(10, 10, 20, 20));
        QCOMPARE(bg.renderCount(), 1);
        // A width change of only 20 renders again.
        bg.resize(320, 200);
        bg.repaint();
        QCOMPARE(bg.renderCount(), 2);
        bg.setGlow(PXTheme::red);
        bg.repaint();
        QCOMPARE(bg.renderCount(), 3);
        // Setting the glow it already has keeps the cache, so the count stays at 3.
        bg.setGlow(PXTheme::red);
        bg.repaint();
        QCOMPARE(bg.renderCount(), 3);
    }
};

QTEST_MAIN(tst_PXBackground)
#include "tst_PXBackground.moc"
