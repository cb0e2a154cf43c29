// The gallery rendered as a whole, probed where the design system must show: the background's
// corners, a pill's accent, the radar's ticks and sweep, the primary button's glow.
#include "PXGallery.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXTheme.h"

#include <QtTest>

namespace {

int distance(QColor a, QColor b)
{
    return std::max({qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())});
}

int brightness(QColor c)
{
    return c.red() + c.green() + c.blue();
}

} // namespace

class tst_PXGallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(false);
        // A fixed frame time: the sweep points straight down (0.8 s into a 3.2 s turn).
        PXAnimationClock::instance().setTimeSource([] { return 0.8; });
        m_gallery = std::make_unique<PXGallery>();
        m_gallery->resize(1400, 1000);
        m_gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_gallery.get()));
        QTest::qWait(50);
        m_shot = m_gallery->grab().toImage();
        QCOMPARE(m_shot.size(), QSize(1400, 1000) * m_gallery->devicePixelRatio());
        m_shot.save(QStringLiteral(PX_BINARY_DIR "/tst_PXGallery.png"));
    }

    void cleanupTestCase()
    {
        m_gallery.reset();
        PXAnimationClock::instance().setTimeSource({});
    }

    void backgroundCorners()
    {
        const auto &mesh = PXBackground::meshPoints();
        QVERIFY2(distance(pixel(QPoint(5, 5)), mesh[0].color) <= 3, qPrintable(pixel(QPoint(5, 5)).name()));
        QVERIFY2(distance(pixel(QPoint(1395, 995)), mesh[8].color) <= 3, qPrintable(pixel(QPoint(1395, 995)).name()));
        QVERIFY(distance(pixel(QPoint(5, 995)), mesh[6].color) <= 3);
    }

    void pillShowsItsAccent()
    {
        PXPill *pill = m_gallery->accentPill();
        const QPoint origin = pill->mapTo(m_gallery.get(), QPoint(0, 0));
        // The capsule's border, on its top edge, and its translucent fill just inside.
        const QColor border = pixel(origin + QPoint(pill->width() / 2, 0));
        QVERIFY2(qAbs(border.hslHue() - PXTheme::accent.hslHue()) < 12, qPrintable(border.name()));
        QVERIFY(border.blue() > border.red() + 60);
        const QColor fill = pixel(origin + QPoint(4, pill->height() / 2));
        QVERIFY(fill.blue() > fill.red() + 40);
        QVERIFY(brightness(border) > brightness(fill));
    }

    void radarTicksAndSweep()
    {
        PXRadarView *radar = m_gallery->scanningRadar();
        const QPointF centre = QPointF(radar->mapTo(m_gallery.get(), QPoint(0, 0))) + QPointF(radar->width(), radar->height()) / 2;
        const auto g = PXRadarView::geometry(QSizeF(radar->size()));
        // The major tick at three o'clock against the gap beside it.
        const QColor tick = pixel((centre + QPointF(0.94 * g.r0, 0)).toPoint());
        const QColor gap = pixel((centre + QPointF(0.94 * g.r0, 0.94 * g.r0 * std::tan(0.04))).toPoint());
        QVERIFY2(brightness(tick) > brightness(gap) + 150, qPrintable(tick.name() + QLatin1Char(' ') + gap.name()));
        QVERIFY(qAbs(tick.hslHue() - PXTheme::accent.hslHue()) < 12);
        // The sweep line points down at this frame time; straight up there is none.
        const QColor sweep = pixel((centre + QPointF(0, 0.5 * g.R)).toPoint());
        const QColor up = pixel((centre + QPointF(0, -0.5 * g.R)).toPoint());
        QVERIFY2(brightness(sweep) > brightness(up) + 200, qPrintable(sweep.name() + QLatin1Char(' ') + up.name()));
    }

    void primaryButtonGlowsAndDisabledDoesNot()
    {
        // Just under each button: the enabled one's glow lights it up, the disabled one casts none.
        QVERIFY(m_gallery->primaryButton()->isEnabled());
        const QPoint below = m_gallery->primaryButton()->mapTo(m_gallery.get(), QPoint(m_gallery->primaryButton()->width() / 2,
                                                                                         m_gallery->primaryButton()->height() + 4));
        const QPoint belowDisabled = m_gallery->disabledPrimaryButton()->mapTo(
            m_gallery.get(), QPoint(m_gallery->disabledPrimaryButton()->width() / 2, m_gallery->disabledPrimaryButton()->height() + 4));
        const QColor lit = pixel(below), unlit = pixel(belowDisabled);
        QVERIFY2(lit.blue() > unlit.blue() + 40, qPrintable(lit.name() + QLatin1Char(' ') + unlit.name()));
        QVERIFY2(unlit.blue() < 60, qPrintable(unlit.name()));
    }

    void animatesWhileShownOnly()
    {
        QVERIFY(m_gallery->scanningRadar()->isRunning());
        QVERIFY(PXAnimationClock::instance().isRunning());
        m_gallery->hide();
        QVERIFY(!m_gallery->scanningRadar()->isRunning());
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 0);
        QVERIFY(!PXAnimationClock::instance().isRunning());
        m_gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_gallery.get()));
        QVERIFY(m_gallery->scanningRadar()->isRunning());
    }

    void reducedMotionStillsEverything()
    {
        PXMotion::instance().setReduceMotion(true);
        // Live dots keep pulsing until shown again; showing the window again stills them.
        m_gallery->hide();
        m_gallery->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_gallery.get()));
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 0);
        QVERIFY(!PXAnimationClock::instance().isRunning());
        PXMotion::instance().setReduceMotion(false);
    }

private:
    QColor pixel(QPoint logical) const
    {
        const qreal dpr = m_shot.devicePixelRatio();
        return m_shot.pixelColor(QPointF(logical * dpr).toPoint());
    }

    std::unique_ptr<PXGallery> m_gallery;
    QImage m_shot;
};

QTEST_MAIN(tst_PXGallery)
#include "tst_PXGallery.moc"
