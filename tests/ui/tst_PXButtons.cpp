// The three button styles: their pure decisions, the press spring, and the button widget.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXSpring.h"
#include "Pexora/ui/PXTheme.h"

#include <QGraphicsEffect>
#include <QSignalSpy>
#include <QtTest>

// Registers these types with the metatype system so that QTest::addColumn and QFETCH can carry
// them in data rows.
Q_DECLARE_METATYPE(PXControlSize)
Q_DECLARE_METATYPE(PXTextStyle)

class tst_PXButtons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Turns on QStandardPaths test mode, then clears the environment variable and the shared
    // PXMotion flag so that every later test starts with motion allowed.
    // busyButtonSpinsUnlessMotionIsReduced depends on that starting state.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(false);
    }

    // Each row pairs a control size with its expected metrics. Mini and small are compact: 46
    // high, subheadline text, glow radius 12 and offset 4. Regular and every larger size share 56,
    // headline text, 18 and 8.
    void primaryMetrics_data()
    {
        QTest::addColumn<PXControlSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<PXTextStyle>("style");
        QTest::addColumn<qreal>("glowRadius");
        QTest::addColumn<qreal>("glowOffset");
        QTest::newRow("mini") << PXControlSize::mini << true << 46.0 << PXTextStyle::subheadline << 12.0 << 4.0;
        QTest::newRow("small") << PXControlSize::small << true << 46.0 << PXTextStyle::subheadline << 12.0 << 4.0;
        QTest::newRow("regular") << PXControlSize::regular << false << 56.0 << PXTextStyle::headline << 18.0 << 8.0;
        QTest::newRow("large") << PXControlSize::large << false << 56.0 << PXTextStyle::headline << 18.0 << 8.0;
        QTest::newRow("extraLarge") << PXControlSize::extraLarge << false << 56.0 << PXTextStyle::headline << 18.0 << 8.0;
    }
    void primaryMetrics()
    {
        QFETCH(PXControlSize, size);
        QFETCH(bool, compact);
        QFETCH(qreal, height);
        QFETCH(PXTextStyle, style);
        QFETCH(qreal, glowRadius);
        QFETCH(qreal, glowOffset);
        QCOMPARE(PXPrimaryButtonStyle::isCompact(size), compact);
        const auto m = PXPrimaryButtonStyle::metrics(size);
        QCOMPARE(m.minHeight, height);
        QCOMPARE(m.textStyle, style);
        QCOMPARE(m.shadowRadius, glowRadius);
        QCOMPARE(m.shadowOffset, glowOffset);
        // Compact labels are semibold subheadlines; others keep the headline's own weight.
        QCOMPARE(PXPrimaryButtonStyle::labelFont(size).weight(),
                 compact ? QFont::DemiBold : PXTextStyles::spec(PXTextStyle::headline).weight);

        // The widget is built with a two-colour gradient and then given the row's size. Its size
        // hint's height must equal the metric's minHeight truncated to int.
        PXButton button(QStringLiteral("Start Scan"), QStringLiteral("dot.radiowaves.left.and.right"),
                        PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}});
        button.setControlSize(size);
        QCOMPARE(button.sizeHint().height(), int(height));
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding); // fills the offered width
    }

    // An empty colour list falls back to the theme accent. Otherwise the glow takes the last
    // colour, so the sky-to-blue brand pair glows blue.
    void glowColour_data()
    {
        QTest::addColumn<QList<QColor>>("colors");
        QTest::addColumn<QColor>("glow");
        QTest::newRow("none glows in the accent") << QList<QColor>{} << PXTheme::accent;
        QTest::newRow("one") << QList<QColor>{PXTheme::red} << PXTheme::red;
        QTest::newRow("brand") << QList<QColor>{PXTheme::sky, PXTheme::blue} << PXTheme::blue;
    }
    void glowColour()
    {
        QFETCH(QList<QColor>, colors);
        QFETCH(QColor, glow);
        QCOMPARE(PXPrimaryButtonStyle{colors}.glowColor(), glow);
    }

    // fill returns an optional gradient. With no colours there is none. One colour gives equal
    // first and last stops. Several colours give evenly spaced stops along the rect's top-left to
    // bottom-right diagonal.
    void primaryFill()
    {
        QVERIFY(!PXPrimaryButtonStyle{}.fill(QRectF(0, 0, 100, 50))); // only the border is drawn
        const auto flat = PXPrimaryButtonStyle{{PXTheme::red}}.fill(QRectF(0, 0, 100, 50));
        QVERIFY(flat);
        QCOMPARE(flat->stops().first().second, flat->stops().last().second);
        const auto three = PXPrimaryButtonStyle{{Qt::red, Qt::green, Qt::blue}}.fill(QRectF(0, 0, 100, 50));
        QCOMPARE(three->stops().size(), 3);
        // With three colours the middle stop lands at exactly 0.5.
        QCOMPARE(three->stops()[1], QGradientStop(0.5, QColor(Qt::green)));
        QCOMPARE(three->start(), QPointF(0, 0));
        QCOMPARE(three->finalStop(), QPointF(100, 50));
        // Pressing darkens every stop.
        const auto pressed = PXPrimaryButtonStyle{{Qt::white}}.fill(QRectF(0, 0, 10, 10), -0.06);
        QVERIFY(qAbs(pressed->stops().first().second.redF() - 0.94) < 0.002);
    }

    // Press amount blends linearly between rest and pressed. At 0.5 the scale is halfway from 1 to
    // 0.97, which is 0.985, and brightness is halfway to -0.06, which is -0.03. Disabled drops
    // opacity to 0.45 and removes the shadow.
    void primaryAppearance_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("press");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("brightness");
        QTest::addColumn<qreal>("shadow");
        QTest::newRow("rest") << true << 0.0 << 1.0 << 1.0 << 0.0 << 0.45;
        QTest::newRow("pressed") << true << 1.0 << 1.0 << 0.97 << -0.06 << 0.45;
        QTest::newRow("half way") << true << 0.5 << 1.0 << 0.985 << -0.03 << 0.45;
        QTest::newRow("disabled has no glow at all") << false << 0.0 << 0.45 << 1.0 << 0.0 << 0.0;
    }
    void primaryAppearance()
    {
        QFETCH(bool, enabled);
        QFETCH(qreal, press);
        QFETCH(qreal, opacity);
        QFETCH(qreal, scale);
        QFETCH(qreal, brightness);
        QFETCH(qreal, shadow);
        const auto a = PXPrimaryButtonStyle::appearance(enabled, press);
        QCOMPARE(a.opacity, opacity);
        // Scale and brightness come from interpolation, so they are compared within 1e-9 rather
        // than exactly.
        QVERIFY(qAbs(a.scale - scale) < 1e-9);
        QVERIFY(qAbs(a.brightness - brightness) < 1e-9);
        QCOMPARE(a.shadowOpacity, shadow);
    }

    // The secondary appearance holds opacity, scale and fill opacity. A full press moves scale to
    // 0.98 and fill from 0.12 to 0.2. The card appearance takes no enabled flag: a full press
    // gives scale 0.98 and opacity 0.85.
    void secondaryAndCardAppearance()
    {
        QCOMPARE(PXSecondaryButtonStyle::appearance(true, 0), (PXSecondaryButtonStyle::Appearance{1, 1, 0.12}));
        const auto pressed = PXSecondaryButtonStyle::appearance(true, 1);
        QVERIFY(qAbs(pressed.scale - 0.98) < 1e-9 && qAbs(pressed.fillOpacity - 0.2) < 1e-9);
        QCOMPARE(PXSecondaryButtonStyle::appearance(false, 0).opacity, 0.45);
        QCOMPARE(PXCardButtonStyle::appearance(0), (PXCardButtonStyle::Appearance{1, 1}));
        const auto card = PXCardButtonStyle::appearance(1);
        QVERIFY(qAbs(card.scale - 0.98) < 1e-9 && qAbs(card.opacity - 0.85) < 1e-9);

        PXButton secondary(QStringLiteral("Sign Out"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                           PXSecondaryButtonStyle{PXTheme::red});
        // The secondary style keeps a fixed height of 46 whatever the control size, unlike the
        // primary style.
        QCOMPARE(secondary.sizeHint().height(), 46);
        secondary.setControlSize(PXControlSize::large); // whatever the control size
        QCOMPARE(secondary.sizeHint().height(), 46);
    }

    // As the calls read, evaluate takes response, damping fraction, start value, start velocity,
    // target and elapsed seconds. These checks bound the press spring's curve from 0 toward 1.
    void spring()
    {
        const double r = PXSpring::pressResponse, z = PXSpring::pressDampingFraction;
        QCOMPARE(PXSpring::evaluate(r, z, 0, 0, 1, 0).value, 0.0);
        // Nearly there after one response, settled well within half a second, barely overshooting.
        QVERIFY(PXSpring::evaluate(r, z, 0, 0, 1, r).value > 0.95);
        QVERIFY(qAbs(PXSpring::evaluate(r, z, 0, 0, 1, 0.5).value - 1) < 1e-3);
        double peak = 0;
        // Samples every 5 ms over one second to find the overshoot peak, which must pass 1 but
        // stay under 1.02.
        for (double t = 0; t < 1; t += 0.005)
            peak = std::max(peak, PXSpring::evaluate(r, z, 0, 0, 1, t).value);
        QVERIFY(peak > 1 && peak < 1.02);
        // Critical damping never overshoots.
        for (double t = 0; t < 1; t += 0.01)
            QVERIFY(PXSpring::evaluate(r, 1.0, 0, 0, 1, t).value <= 1 + 1e-12);
    }

    // Retargeting to 0 at 0.05 s must keep both value and velocity continuous at that instant. The
    // spring turns back from where it was instead of jumping.
    void springRetargetsWithoutJumping()
    {
        PXSpring s;
        s.setTarget(1, 0);
        const auto mid = s.sample(0.05);
        s.setTarget(0, 0.05);
        QVERIFY(qAbs(s.value(0.05) - mid.value) < 1e-12);
        QVERIFY(qAbs(s.sample(0.05).velocity - mid.velocity) < 1e-9);
        // At 0.1 s the spring is still moving toward the new target. By 1 s it has settled there.
        QVERIFY(!s.isSettled(0.1));
        QVERIFY(s.isSettled(1.0));
        QCOMPARE(s.target(), 0.0);
    }

    // Holding the button drives the press spring toward 1. Once the spring settles, the button
    // stops animating even though it is still held. Release emits clicked and starts the spring
    // back to 0.
    void pressAnimatesAndSettles()
    {
        PXButton button(QStringLiteral("Start Scan"), QString(), PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}});
        button.resize(300, 56);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(!button.isAnimating());
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(150, 28));
        QVERIFY(button.isAnimating());
        // QTRY_VERIFY keeps the event loop running, which lets animation clock frames advance
        // pressAmount.
        QTRY_VERIFY(button.pressAmount() > 0.9);
        QTRY_VERIFY(!button.isAnimating()); // held down: settled at pressed, no more frames
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(150, 28));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(button.isAnimating());
        QTRY_VERIFY(!button.isAnimating());
        QVERIFY(button.pressAmount() < 1e-3);
    }

    // A disabled button must neither emit clicked nor start the press animation.
    void disabledButtonIgnoresPresses()
    {
        PXButton button(QStringLiteral("Continue"), QStringLiteral("arrow.right"), PXPrimaryButtonStyle{});
        button.resize(300, 56);
        button.setEnabled(false);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(150, 28));
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!button.isAnimating());
    }

    // Hit testing follows the capsule. On a 46-high button the rounded end leaves (1,1) outside,
    // while the centre (100,23) is inside.
    void clicksOutsideTheCapsuleMiss()
    {
        PXButton button(QStringLiteral("Scan"), QString(), PXSecondaryButtonStyle{PXTheme::accent});
        button.resize(200, 46);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // the rounded-off corner
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 23));
        QCOMPARE(clicked.count(), 1);
    }

    // Focus given by a mouse click shows no ring, while focus arriving by Tab or Backtab shows
    // one. Only the focused button shows it. Return and Space each activate the button once.
    void keyboard()
    {
        QWidget window;
        auto *first = new PXButton(QStringLiteral("A"), QString(), PXSecondaryButtonStyle{PXTheme::accent}, &window);
        auto *button = new PXButton(QStringLiteral("B"), QString(), PXPrimaryButtonStyle{}, &window);
        first->setGeometry(0, 0, 100, 46);
        button->setGeometry(0, 60, 100, 56);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Mouse-reason focus is set first so the ring is shown to depend on the focus reason, not
        // on having focus.
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(!button->showsFocusRing()); // a click focuses without a ring
        first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(button->showsFocusRing());
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        // QTRY_COMPARE allows for activation being delivered after the key event returns.
        QTRY_COMPARE(clicked.count(), 1);
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_COMPARE(clicked.count(), 2);
        QTest::keyClick(button, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(first->showsFocusRing());
        QVERIFY(!button->showsFocusRing());
    }

    // A card-style button wraps arbitrary content and takes its size hint from that content. It
    // installs a graphics effect only while a press is under way and removes it with the final
    // frame.
    void cardButtonScalesItsContent()
    {
        PXButton button(PXCardButtonStyle{});
        auto *content = new PXLabel(QStringLiteral("Hallway Camera"), PXTextStyle::body, Qt::white);
        content->setMinimumSize(240, 60);
        button.setContent(content);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.sizeHint(), content->sizeHint());
        QVERIFY(!button.graphicsEffect());
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // A press on the content reaches the button.
        QTest::mousePress(&button, Qt::LeftButton, {}, content->geometry().center());
        QVERIFY(button.graphicsEffect()); // the press effect, only while it matters
        QTest::mouseRelease(&button, Qt::LeftButton, {}, content->geometry().center());
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY(!button.graphicsEffect());
        QVERIFY(!button.isAnimating()); // the effect goes with the last frame of the press
        // A disabled card button looks the same; only presses stop.
        button.setEnabled(false);
        // buttonStyle() returns a variant whose index 2 is the card style. Disabling the button
        // leaves that style in place.
        QCOMPARE(button.buttonStyle().index(), size_t(2));
    }

    // Busy mode animates only while motion is allowed. The PXMotion flag is read when setBusy is
    // called, and it is restored at the end so later tests still animate.
    void busyButtonSpinsUnlessMotionIsReduced()
    {
        PXButton button(QStringLiteral("Allow Access"), QStringLiteral("checkmark.shield.fill"),
                        PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}});
        button.setControlSize(PXControlSize::small);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(!button.isAnimating());
        button.setBusy(true);
        QVERIFY(button.isAnimating());
        button.setBusy(false);
        QVERIFY(!button.isAnimating());
        PXMotion::instance().setReduceMotion(true);
        button.setBusy(true);
        QVERIFY(!button.isAnimating());
        PXMotion::instance().setReduceMotion(false);
    }
};

QTEST_MAIN(tst_PXButtons)
#include "tst_PXButtons.moc"
