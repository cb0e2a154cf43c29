// The small components: section header, pill, tag, badge, live dot, wordmark, card, label.
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXWordmark.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

#include <optional>

// Registers the optional count so data rows can carry an absent count.
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_PXComponents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Same starting state as the other UI tests: test-mode paths and motion allowed.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("PEXORA_REDUCE_MOTION");
        PXMotion::instance().setReduceMotion(false);
    }

    // A count chip appears only for counts of one or more. An absent count, zero and negative
    // counts all hide it.
    void countChip_data()
    {
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no count") << std::optional<qint64>() << false;
        QTest::newRow("zero") << std::optional<qint64>(0) << false;
        QTest::newRow("negative") << std::optional<qint64>(-3) << false;
        QTest::newRow("one") << std::optional<qint64>(1) << true;
        QTest::newRow("many") << std::optional<qint64>(1234) << true;
    }
    void countChip()
    {
        QFETCH(std::optional<qint64>, count);
        QFETCH(bool, shown);
        QCOMPARE(PXSectionHeader::showsCountChip(count), shown);
        // The chip's visibility must follow setCount both ways: clearing to nullopt hides it, and
        // restoring the count brings back the row's result.
        PXSectionHeader header(QStringLiteral("Network Devices"), count);
        header.show();
        QCOMPARE(header.isCountChipVisible(), shown);
        header.setCount(std::nullopt);
        QVERIFY(!header.isCountChipVisible());
        header.setCount(count);
        QCOMPARE(header.isCountChipVisible(), shown);
    }

    // countText formats with QLocale's default, so the grouping separator switches from comma to
    // dot. The default is reset to C so later tests see no grouping.
    void countUsesTheLocalesGrouping()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(PXSectionHeader::countText(1234), QStringLiteral("1,234"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(PXSectionHeader::countText(1234), QStringLiteral("1.234"));
        QLocale::setDefault(QLocale::c());
    }

    // Markup in a title is kept as plain text. The header holds exactly one QLabel, which carries
    // the title in its stored case, because upper casing happens only when drawing.
    void headerTitleIsVerbatim()
    {
        PXSectionHeader header(QStringLiteral("<i>Other Cameras (CGI)</i>"), 2);
        QCOMPARE(header.title(), QStringLiteral("<i>Other Cameras (CGI)</i>"));
        const auto labels = header.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
        QCOMPARE(labels[0]->text(), header.title()); // upper case is drawn, not stored
        QVERIFY(header.accessibleName().startsWith(header.title()));
    }

    // setTrailing replaces the accessory and disposes of the previous widget. QTRY_VERIFY gives
    // the event loop time in case that deletion is deferred. Passing nullptr clears the accessory.
    void headerAccessoryIsReplaced()
    {
        PXSectionHeader header(QStringLiteral("Bonjour Devices"));
        QPointer<QWidget> first = new QWidget;
        header.setTrailing(first);
        QCOMPARE(header.trailing(), first.data());
        header.setTrailing(new QWidget);
        QTRY_VERIFY(first.isNull());
        header.setTrailing(nullptr);
        QVERIFY(!header.trailing());
    }

    // PXPill::layout places content without a widget. With no symbol the text starts at paddingH.
    // With a symbol, the text follows it by spacing, and the width grows by the symbol's width
    // plus spacing, rounded up.
    void pillLayout()
    {
        const auto plain = PXPill::layout(QStringLiteral("Ready"), QString());
        QVERIFY(plain.symbolRect.isEmpty());
        // No leading gap without a symbol (the content is centred in whole points).
        QVERIFY(qAbs(plain.textBaseline.x() - PXPill::paddingH) < 1);
        const auto withSymbol = PXPill::layout(QStringLiteral("Ready"), QStringLiteral("checkmark"));
        QVERIFY(qAbs(withSymbol.symbolRect.left() - PXPill::paddingH) < 1);
        QCOMPARE(withSymbol.textBaseline.x(), withSymbol.symbolRect.right() + PXPill::spacing);
        QCOMPARE(withSymbol.size.width(), plain.size.width() + std::ceil(withSymbol.symbolRect.width() + PXPill::spacing));
        // The height must fit at least the font's line height plus vertical padding on both sides.
        QVERIFY(plain.size.height() >= QFontMetricsF(PXPill::textFont()).height() + 2 * PXPill::paddingV);
    }

    // The pill and the label must both keep this string verbatim and never interpret it as HTML.
    void plainTextStaysPlain()
    {
        const QString markup = QStringLiteral("<img src=x onerror=1><b>Cam</b>");
        PXPill pill(markup, QString(), PXTheme::accent);
        QCOMPARE(pill.text(), markup);
        QCOMPARE(pill.accessibleName(), markup);
        PXLabel label(markup, PXTextStyle::body, Qt::white);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        // Laid out as characters: far wider than the markup rendered.
        QLabel rich(markup);
        rich.setFont(label.font());
        rich.setTextFormat(Qt::RichText);
        QVERIFY(label.sizeHint().width() > rich.sizeHint().width() + 50);
    }

    // The parent's foreground role is ButtonText, yet the label must keep WindowText and its own
    // red. A button therefore cannot recolour its labels.
    void labelInsideAButtonKeepsItsColour()
    {
        QWidget buttonLike;
        buttonLike.setForegroundRole(QPalette::ButtonText);
        PXLabel label(QStringLiteral("x"), PXTextStyle::body, PXTheme::red, &buttonLike);
        QCOMPARE(label.foregroundRole(), QPalette::WindowText);
        QCOMPARE(label.palette().color(label.foregroundRole()), PXTheme::red);
    }

    // The container is only 20 wide, yet the tag keeps its natural width from naturalSize. For
    // this long service name that width is over 100.
    void tagNeverShrinks()
    {
        QWidget container;
        auto *row = new QHBoxLayout(&container);
        row->setContentsMargins(0, 0, 0, 0);
        auto *tag = new PXTag(QStringLiteral("_companion-link._tcp"), PXTheme::accent, &container);
        row->addWidget(tag);
        container.resize(20, 40);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(tag->width(), tag->sizeHint().width());
        QCOMPARE(tag->sizeHint().width(), int(PXTag::naturalSize(tag->text()).width()));
        QVERIFY(tag->sizeHint().width() > 100);
    }

    // Badge metrics scale linearly: the corner radius is 0.3 of the size and the symbol point size
    // is 0.4. For example, 46 gives 13.8 and 18.4. The widget's size is the size rounded up.
    void badgeScalesWithSize_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("symbol");
        QTest::newRow("46") << 46.0 << 13.8 << 18.4;
        QTest::newRow("48") << 48.0 << 14.4 << 19.2;
        QTest::newRow("20") << 20.0 << 6.0 << 8.0;
    }
    void badgeScalesWithSize()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, symbol);
        const auto m = PXIconBadge::metrics(size);
        QVERIFY(qAbs(m.cornerRadius - radius) < 1e-9);
        QVERIFY(qAbs(m.symbolPointSize - symbol) < 1e-9);
        PXIconBadge badge(QStringLiteral("video.fill"), PXTheme::red, size);
        QCOMPARE(badge.size(), QSize(int(std::ceil(size)), int(std::ceil(size))));
    }

    // The wordmark layout scales with its size: the glyph is 29 wide at 20 and 58 at 40, and the
    // dot doubles too. The two text runs join to read the name, which is also the accessible name.
    void wordmarkScalesWithSize()
    {
        const auto small = PXWordmark::layout(20);
        const auto large = PXWordmark::layout(40);
        QCOMPARE(small.glyph.width(), 29.0);
        QCOMPARE(large.glyph.width(), 58.0);
        QCOMPARE(large.dot.width(), 2 * small.dot.width());
        // The dot sits toward the top-trailing corner.
        QVERIFY(small.dot.center().x() > small.glyph.center().x());
        QVERIFY(small.dot.center().y() < small.glyph.center().y());
        QCOMPARE(small.firstRun + small.secondRun, QStringLiteral("Pexora"));
        PXWordmark mark(20);
        QCOMPARE(mark.accessibleName(), QStringLiteral("Pexora"));
    }

    // The dot pulses only when active with motion not reduced. The four rows cover every
    // combination.
    void liveDotDecision_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("pulse");
        QTest::newRow("active") << true << false << true;
        QTest::newRow("inactive") << false << false << false;
        QTest::newRow("active, still") << true << true << false;
        QTest::newRow("inactive, still") << false << true << false;
    }
    void liveDotDecision()
    {
        QFETCH(bool, active);
        QFETCH(bool, reduce);
        QFETCH(bool, pulse);
        QCOMPARE(PXLiveDot::shouldPulse(active, reduce), pulse);
    }

    // pulseFrame gives scale and opacity within a 1.4 s cycle. Inactive, or at time 0, it is scale
    // 1 and opacity 0.9. Near 1.4 s the scale approaches 2.6 and opacity reaches 0, and at 1.4 s
    // it wraps to the start. At 0.7 s the scale must already exceed 1 + 0.6 × 1.6, more than 60
    // percent of the 1.6 growth, so the curve eases out.
    void liveDotPulseFrames()
    {
        QCOMPARE(PXLiveDot::pulseFrame(false, 0.7), (PXLiveDot::PulseFrame{1, 0.9}));
        QCOMPARE(PXLiveDot::pulseFrame(true, 0), (PXLiveDot::PulseFrame{1, 0.9}));
        const auto end = PXLiveDot::pulseFrame(true, 1.4 - 1e-9);
        QVERIFY(qAbs(end.scale - 2.6) < 1e-3);
        QVERIFY(end.opacity < 1e-3);
        QCOMPARE(PXLiveDot::pulseFrame(true, 1.4), PXLiveDot::pulseFrame(true, 0)); // starts again
        qreal previous = 0;
        // Over one cycle the scale must never decrease.
        for (double t = 0; t < 1.4; t += 0.05) {
            const auto f = PXLiveDot::pulseFrame(true, t);
            QVERIFY(f.scale >= previous);
            previous = f.scale;
        }
        // It eases out: most of the growth happens early.
        QVERIFY(PXLiveDot::pulseFrame(true, 0.7).scale > 1 + 0.6 * 1.6);
    }

    // The dot subscribes to the shared animation clock only while active and visible. Activating
    // adds one subscriber, deactivating or hiding removes it, and showing again restores it. The
    // pulse draws outside the dot, which stays 7 by 7. The zero starting count assumes no earlier
    // test left a subscriber.
    void liveDotFollowsItsActivity()
    {
        QWidget host;
        auto *dot = new PXLiveDot(PXTheme::accent, false, &host);
        host.resize(40, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!dot->isPulsing());
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 0);
        dot->setActive(true);
        QVERIFY(dot->isPulsing());
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 1);
        dot->setActive(false);
        QVERIFY(!dot->isPulsing()); // stops at once
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 0);
        dot->setActive(true);
        dot->hide();
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 0);
        dot->show();
        QCOMPARE(PXAnimationClock::instance().subscriberCount(), 1);
        // The pulse draws beyond the dot without growing it.
        QCOMPARE(dot->size(), QSize(7, 7));
    }

    // Reduced motion is sampled only when the dot is shown or its activity changes, not when the
    // setting flips. This sequence checks both directions and restores the flag at the end.
    void liveDotAndReducedMotion()
    {
        QWidget host;
        auto *dot = new PXLiveDot(PXTheme::green, true, &host);
        PXMotion::instance().setReduceMotion(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!dot->isPulsing()); // steady even while active
        // The setting alone neither starts nor stops a pulse...
        PXMotion::instance().setReduceMotion(false);
        QVERIFY(!dot->isPulsing());
        // ...it takes effect the next time the dot is shown or its activity changes.
        dot->hide();
        dot->show();
        QVERIFY(dot->isPulsing());
        PXMotion::instance().setReduceMotion(true);
        QVERIFY(dot->isPulsing());
        dot->setActive(false);
        dot->setActive(true);
        QVERIFY(!dot->isPulsing());
        PXMotion::instance().setReduceMotion(false);
    }

    // Paints a card over a dark fill and compares tinted with untinted pixels. The tint raises red
    // at (20,20) near the top-left but leaves (150,75), past the centre, unchanged.
    void cardTintFadesByTheMiddle()
    {
        auto render = [](std::optional<QColor> tint) {
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(5, 11, 26));
            QPainter p(&image);
            PXCardBackground::paint(p, QRectF(0, 0, 200, 100), 18, tint);
            return image;
        };
        const QImage plain = render(std::nullopt);
        const QImage tinted = render(PXTheme::red);
        QVERIFY(qRed(tinted.pixel(20, 20)) > qRed(plain.pixel(20, 20)) + 5);
        QCOMPARE(tinted.pixel(150, 75), plain.pixel(150, 75)); // past the centre: no tint
        // The border is brighter at the top than at the bottom.
        QVERIFY(qBlue(plain.pixel(100, 0)) > qBlue(plain.pixel(100, 99)));
        // The top-left pixel keeps the background exactly, because the radius-18 outline leaves
        // the corner unpainted.
        QCOMPARE(qAlpha(plain.pixel(0, 0)), 255);
        QCOMPARE(plain.pixel(0, 0), QColor(5, 11, 26).rgb()); // continuous corners leave the corner out
    }

    // The divider keeps a height of 1 and expands horizontally to fill its row.
    void dividerIsOneHairline()
    {
        PXDivider divider;
        divider.resize(120, 1);
        QCOMPARE(divider.height(), 1);
        QCOMPARE(divider.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
};

QTEST_MAIN(tst_PXComponents)
#include "tst_PXComponents.moc"
