// The confidence meter, the confidence ring and the signal bars: state apart from drawing.
#include "Pexora/ui/PXConfidenceMeter.h"
#include "Pexora/ui/PXConfidenceRing.h"
#include "Pexora/ui/PXSignalBars.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>
#include <QtTest>

// Each check is made on a static helper or a small widget. No painting is needed except in
// meterDrawsWhatItComputed, which paints into an image so it can compare what is drawn with the
// state it was given.
class tst_PXGauges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on both sides of every boundary. Values 1 to 20 light one segment and 21 to 40
    // light two, so each segment stands for 20 points. Anything below 1 lights none and anything
    // above 100 lights all five, even at the qint64 extremes.
    void meterSegments_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("lit");
        QTest::newRow("negative") << qint64(-5) << 0;
        QTest::newRow("0") << qint64(0) << 0;
        QTest::newRow("1") << qint64(1) << 1;
        QTest::newRow("20") << qint64(20) << 1;
        QTest::newRow("21") << qint64(21) << 2;
        QTest::newRow("40") << qint64(40) << 2;
        QTest::newRow("41") << qint64(41) << 3;
        QTest::newRow("60") << qint64(60) << 3;
        QTest::newRow("61") << qint64(61) << 4;
        QTest::newRow("80") << qint64(80) << 4;
        QTest::newRow("81") << qint64(81) << 5;
        QTest::newRow("100") << qint64(100) << 5;
        QTest::newRow("above") << qint64(250) << 5;
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 5;
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << 0;
    }
    void meterSegments()
    {
        QFETCH(qint64, value);
        QFETCH(int, lit);
        QCOMPARE(PXConfidenceMeter::computeMeterState(value).litSegments, lit);
    }

    void meterDrawsWhatItComputed()
    {
        // A 33-wide meter fits five segments of 5 with four gaps of 2 (25 + 8), so segments start
        // 7 apart.
        const qreal segment = 5;
        QCOMPARE(PXConfidenceMeter::meterSize(segment), QSizeF(33, 4));
        QImage image(33, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // A value of 41 lights three segments, as the table above shows.
        PXConfidenceMeter::drawMeter(p, QRectF(0, 0, 33, 4), PXConfidenceMeter::computeMeterState(41), PXTheme::red, segment);
        p.end();
        for (int i = 0; i < 5; ++i) {
            // Probing at i * 7 + 2.5 truncates to x = 2, 9, 16, 23 and 30, which is just inside
            // each segment. Segments 0 to 2 must be solid red and 3 and 4 nearly transparent.
            const QColor c = image.pixelColor(int(i * 7 + 2.5), 2);
            if (i < 3)
                QCOMPARE(c.rgb(), PXTheme::red.rgb());
            else
                QVERIFY(c.alpha() < 40); // white at 12%
        }
    }

    // The fraction is clamped to 0..1 while the label keeps the raw number. So 130 gives a full
    // ring labelled "130", and -10 gives an empty ring labelled "-10".
    void ringState_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << 0.0 << "0";
        QTest::newRow("50") << qint64(50) << 0.5 << "50";
        QTest::newRow("87") << qint64(87) << 0.87 << "87";
        QTest::newRow("100") << qint64(100) << 1.0 << "100";
        QTest::newRow("130 reads unclamped") << qint64(130) << 1.0 << "130";
        QTest::newRow("negative") << qint64(-10) << 0.0 << "-10";
    }
    void ringState()
    {
        QFETCH(qint64, value);
        QFETCH(qreal, fraction);
        QFETCH(QString, label);
        const auto s = PXConfidenceRing::computeRingState(value);
        QCOMPARE(s.fraction, fraction);
        QCOMPARE(s.label, label);
        QCOMPARE(s.accessibleValue, label + QStringLiteral(" percent"));
    }

    // In a 100 by 100 circle the arc starts at (50, 0), which is the top. A half arc passes x > 99
    // and ends at (50, 100), and a quarter ends at (100, 50). In screen coordinates that is
    // clockwise.
    void ringArcRunsClockwiseFromTwelve()
    {
        const QRectF circle(0, 0, 100, 100);
        QVERIFY(PXConfidenceRing::arcPath(circle, 0).isEmpty()); // round caps of nothing draw nothing
        const QPainterPath half = PXConfidenceRing::arcPath(circle, 0.5);
        QVERIFY((half.pointAtPercent(0) - QPointF(50, 0)).manhattanLength() < 0.01);
        QVERIFY((half.pointAtPercent(1) - QPointF(50, 100)).manhattanLength() < 0.01);
        QVERIFY(half.pointAtPercent(0.5).x() > 99); // through three o'clock
        const QPainterPath full = PXConfidenceRing::arcPath(circle, 1);
        QVERIFY((full.pointAtPercent(1) - QPointF(50, 0)).manhattanLength() < 0.01);
        const QPainterPath quarter = PXConfidenceRing::arcPath(circle, 0.25);
        QVERIFY((quarter.pointAtPercent(1) - QPointF(100, 50)).manhattanLength() < 0.01);
    }

    // The size argument gives a square widget. setValue must update the accessible description as
    // well, keeping the value unclamped.
    void ringWidgetKeepsItsAccessibleValue()
    {
        PXConfidenceRing ring(87, PXTheme::orange, 64);
        QCOMPARE(ring.size(), QSize(64, 64));
        QCOMPARE(ring.accessibleName(), QStringLiteral("Confidence"));
        QCOMPARE(ring.accessibleDescription(), QStringLiteral("87 percent"));
        ring.setValue(130);
        QCOMPARE(ring.accessibleDescription(), QStringLiteral("130 percent"));
    }

    // The level is clamped to 0..3, and the first `level` bars light up. By barRect those are the
    // shortest ones.
    void bars_data()
    {
        QTest::addColumn<qint64>("level");
        QTest::addColumn<QList<bool>>("lit");
        QTest::newRow("negative") << qint64(-1) << QList<bool>{false, false, false};
        QTest::newRow("0") << qint64(0) << QList<bool>{false, false, false};
        QTest::newRow("1") << qint64(1) << QList<bool>{true, false, false};
        QTest::newRow("2 lights the shorter two") << qint64(2) << QList<bool>{true, true, false};
        QTest::newRow("3") << qint64(3) << QList<bool>{true, true, true};
        QTest::newRow("above") << qint64(9) << QList<bool>{true, true, true};
    }
    void bars()
    {
        QFETCH(qint64, level);
        QFETCH(QList<bool>, lit);
        const auto s = PXSignalBars::computeBarsState(level);
        // The state's lit flags are copied into a QList<bool> so they compare against the data
        // column.
        QCOMPARE(QList<bool>(s.lit.begin(), s.lit.end()), lit);
    }

    // Bars are 4 wide with a step of 6, which leaves a gap of 2. Their heights are 6, 10 and 14,
    // and every bar ends at y = 14. Three bars therefore span 0 to 16, which matches the widget's
    // 16 by 14 size.
    void barsStandOnOneBaseline()
    {
        const QList<qreal> heights = {6, 10, 14};
        for (int i = 0; i < 3; ++i) {
            const QRectF r = PXSignalBars::barRect(i);
            QCOMPARE(r.height(), heights[i]);
            QCOMPARE(r.bottom(), 14.0);
            QCOMPARE(r.left(), i * 6.0);
            QCOMPARE(r.width(), 4.0);
        }
        PXSignalBars bars(2, PXTheme::green);
        QCOMPARE(bars.size(), QSize(16, 14));
    }
};

QTEST_MAIN(tst_PXGauges)
#include "tst_PXGauges.moc"
