// Scan status as the screens show it: texts, tints, the waves, and equality of the value.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/StatusPill.h"

#include <QtTest>

// Registers the value type so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(PXScanStatus)

class tst_StatusPill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode redirects standard paths away from the user's own files. Clearing the
        // environment variable and the motion flag lets the later tests expect the waves to run.
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(false);
    }

    void text_data()
    {
        // Scanning with either count at zero shows the ellipsis text (U+2026). Otherwise it shows
        // "done of total" with no digit grouping, keeps negative values as they are, and "found"
        // never switches to a singular form.
        QTest::addColumn<PXScanStatus>("status");
        QTest::addColumn<QString>("text");
        const QString scanning = QStringLiteral("Scanning\u2026");
        QTest::newRow("scanning 0 of 0") << PXScanStatus::scanning(0, 0) << scanning;
        QTest::newRow("scanning 0 of 7") << PXScanStatus::scanning(0, 7) << scanning;
        QTest::newRow("scanning 7 of 0") << PXScanStatus::scanning(7, 0) << scanning;
        QTest::newRow("scanning 3 of 12") << PXScanStatus::scanning(3, 12) << "3 of 12";
        QTest::newRow("no grouping") << PXScanStatus::scanning(1000, 2000) << "1000 of 2000";
        QTest::newRow("negative") << PXScanStatus::scanning(-1, 5) << "-1 of 5";
        QTest::newRow("found 0") << PXScanStatus::found(0) << "0 found";
        QTest::newRow("found 1, no singular") << PXScanStatus::found(1) << "1 found";
        QTest::newRow("found many") << PXScanStatus::found(12345) << "12345 found";
        QTest::newRow("idle") << PXScanStatus::idle() << "Idle";
        QTest::newRow("error") << PXScanStatus::error() << "Error";
    }
    void text()
    {
        QFETCH(PXScanStatus, status);
        QFETCH(QString, text);
        // A locale with grouping and other digits must not leak into the text.
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(StatusPill::text(status), text);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(StatusPill::text(status), text);
    }

    // Equality compares the kind as well as the counts. found(3) against scanning(3, 0) shares the
    // first count, so only the kind can make them differ.
    void equality_data()
    {
        QTest::addColumn<PXScanStatus>("a");
        QTest::addColumn<PXScanStatus>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same scanning") << PXScanStatus::scanning(1, 2) << PXScanStatus::scanning(1, 2) << true;
        QTest::newRow("swapped counts") << PXScanStatus::scanning(1, 2) << PXScanStatus::scanning(2, 1) << false;
        QTest::newRow("found vs scanning") << PXScanStatus::found(3) << PXScanStatus::scanning(3, 3) << false;
        QTest::newRow("found vs scanning, first slot") << PXScanStatus::found(3) << PXScanStatus::scanning(3, 0) << false;
        QTest::newRow("same found") << PXScanStatus::found(3) << PXScanStatus::found(3) << true;
        QTest::newRow("found counts") << PXScanStatus::found(3) << PXScanStatus::found(4) << false;
        QTest::newRow("idle vs error") << PXScanStatus::idle() << PXScanStatus::error() << false;
        QTest::newRow("idle") << PXScanStatus::idle() << PXScanStatus::idle() << true;
        // A default-constructed status must equal idle().
        QTest::newRow("default is idle") << PXScanStatus() << PXScanStatus::idle() << true;
    }
    void equality()
    {
        QFETCH(PXScanStatus, a);
        QFETCH(PXScanStatus, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Each pair is checked in both orders, and != must be the exact negation of ==.
        QCOMPARE(b == a, equal);
        QCOMPARE(a != b, !equal);
    }

    void look_data()
    {
        QTest::addColumn<PXScanStatus>("status");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("symbol");
        QTest::newRow("scanning") << PXScanStatus::scanning(0, 0) << PXTheme::accent << true;
        QTest::newRow("scanning with counts") << PXScanStatus::scanning(3, 12) << PXTheme::accent << true;
        QTest::newRow("found") << PXScanStatus::found(2) << PXTheme::green << false;
        QTest::newRow("idle") << PXScanStatus::idle() << PXTheme::textSecondary << false;
        QTest::newRow("error") << PXScanStatus::error() << PXTheme::red << false;
    }
    void look()
    {
        QFETCH(PXScanStatus, status);
        QFETCH(QColor, tint);
        QFETCH(bool, symbol);
        // Only scanning shows the waves symbol and uses the accent tint. Every other state has its
        // own colour and no symbol.
        QCOMPARE(StatusPill::tint(status), tint);
        QCOMPARE(StatusPill::showsSymbol(status), symbol);

        StatusPill pill(status);
        pill.show();
        // The pill must be exposed before isAnimating() can report true.
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QCOMPARE(pill.isAnimating(), symbol); // the waves run only while scanning
        QCOMPARE(pill.accessibleName(), StatusPill::text(status));
        pill.hide();
        // Hiding the pill stops the animation, whatever the status.
        QVERIFY(!pill.isAnimating());
    }

    void symbolTakesRoom()
    {
        StatusPill scanning(PXScanStatus::scanning(3, 12));
        StatusPill found(PXScanStatus::found(3));
        // "3 of 12" is wider than "3 found" by less than the waves take.
        QVERIFY(scanning.sizeHint().width() > found.sizeHint().width() + 8);
        QCOMPARE(scanning.sizeHint().height(), found.sizeHint().height());
    }

    void wavesLightInTurn_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("brightest"); // -1: all dim
        // The rows sit in the middle of phases 0.35 long, which implies a cycle of 1.4: dot, inner
        // wave, outer wave, then a rest with every layer dim. The next-cycle row is 1.575 - 1.4 =
        // 0.175, which is the dot again.
        QTest::newRow("dot") << 0.175 << 0;
        QTest::newRow("inner wave") << 0.525 << 1;
        QTest::newRow("outer wave") << 0.875 << 2;
        QTest::newRow("rest") << 1.225 << -1;
        QTest::newRow("next cycle") << 1.575 << 0;
    }
    void wavesLightInTurn()
    {
        QFETCH(double, elapsed);
        QFETCH(int, brightest);
        const auto layers = StatusPill::waveOpacities(elapsed, true);
        for (int i = 0; i < 3; ++i) {
            // The lit layer must be at full opacity and every other layer below half.
            if (i == brightest)
                QCOMPARE(layers[size_t(i)], 1.0);
            else
                QVERIFY(layers[size_t(i)] < 0.5);
        }
        // With animation off, all three layers are drawn fully opaque.
        QCOMPARE(StatusPill::waveOpacities(elapsed, false), (std::array<qreal, 3>{1, 1, 1}));
    }

    void reducedMotionStillsTheWaves()
    {
        StatusPill pill(PXScanStatus::scanning(0, 0));
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QVERIFY(pill.isAnimating());
        // Turning reduced motion on stops a running pill at once, and turning it off restarts it,
        // without re-showing the pill.
        PXMotion::instance().setReduceMotion(true);
        QVERIFY(!pill.isAnimating());
        PXMotion::instance().setReduceMotion(false);
        QVERIFY(pill.isAnimating());
        // Leaving the scanning state stops the waves even with motion allowed.
        pill.setStatus(PXScanStatus::idle());
        QVERIFY(!pill.isAnimating());
    }
};

QTEST_MAIN(tst_StatusPill)
#include "tst_StatusPill.moc"
