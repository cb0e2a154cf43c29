/*
 * Qt Test suite for the promoted-app card OurAppRow, with smaller checks of OtherAppRow and the
 * Pulse placeholder effect. Most tests build a card from the sample PromotedApp returned by app()
 * and an AppIconCache from cache() that accepts the fake service's CA certificates, so icon
 * downloads go to the local fake service. That service starts once for the whole suite and is
 * reset before every test, so canned answers and recorded requests never carry over between tests.
 * Data-driven tests pair a _data method that declares columns and rows with a body that fetches
 * them. Tests that change process-wide state, such as the application font or the reduce-motion
 * override, put it back before returning.
 */
#include "PromoTestSupport.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/OtherAppRow.h"
#include "QuorixUI/OurAppCardBackground.h"
#include "QuorixUI/OurAppIcon.h"
#include "QuorixUI/OurAppRow.h"
#include "QuorixUI/Pulse.h"

#include "QuorixCore/OurApps.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXEasing.h"
#include "Pexora/ui/PXMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>

// Declared before the first QFETCH or QTest::addColumn that needs them.
Q_DECLARE_METATYPE(OurAppAction)
Q_DECLARE_METATYPE(OurAppRow::ButtonArrangement)

namespace {

// Dereferences the parse result without checking it, so callers pass only literal or generated
// URLs that are known to parse.
QuorixLink link(const QString &text)
{
    return *QuorixLink::parse(text);
}

// Sample app with two platforms and all three destination links but no iconURL; tests clear fields
// or set an icon link themselves.
PromotedApp app(const QString &name = QStringLiteral("Pexora"))
{
    PromotedApp a;
    a.id = QStringLiteral("app-1");
    a.project = QStringLiteral("pexora");
    a.name = name;
    a.shortDescription = QStringLiteral("Finds hidden cameras on the network you are on.");
    a.platforms = {QStringLiteral("macos"), QStringLiteral("ios")};
    a.appStoreURL = link(QStringLiteral("https://apps.apple.com/app/pexora/id1234"));
    a.testflightURL = link(QStringLiteral("https://testflight.apple.com/join/abc"));
    a.websiteURL = link(QStringLiteral("https://www.vornel.com/pexora"));
    return a;
}

} // namespace

class tst_OurAppRow : public QObject
{
    Q_OBJECT

private:
    // Shared by every test; initTestCase starts it and init clears its answers and request log
    // before each test.
    QuorixFakeService fake_;

    // Each call returns a new, empty cache owned by the caller. Tests declare it before their
    // cards so the cards are destroyed first, and they pass the same pointer to several cards when
    // those cards should share loads.
    std::unique_ptr<AppIconCache> cache() const
    {
        AppIconCache::Config config;
        config.extraCaCertificates = fake_.caCertificates();
        return std::make_unique<AppIconCache>(config);
    }

private Q_SLOTS:
    // Aborts the whole suite with the service's error text if the fake cannot start, since every
    // icon test depends on it.
    void initTestCase() { QVERIFY2(fake_.start(), qPrintable(fake_.errorString())); }
    void init() { fake_.reset(); }

    // The visible line joins names with a non-breaking space before each middle dot and inside
    // multi-word names, so a line break can only fall after a dot. The spoken form uses commas and
    // plain spaces. An empty list gives a null QString for both forms, not a separator.
    void platformLine_data()
    {
        QTest::addColumn<QStringList>("platforms");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("macos ios") << QStringList{"macos", "ios"} << QStringLiteral("iPhone\u00A0\u00B7 Mac")
                                   << QStringLiteral("iPhone, Mac");
        QTest::newRow("vision mac phone") << QStringList{"visionos", "macos", "ios"}
                                          << QStringLiteral("iPhone\u00A0\u00B7 Mac\u00A0\u00B7 Apple\u00A0Vision\u00A0Pro")
                                          << QStringLiteral("iPhone, Mac, Apple Vision Pro");
        QTest::newRow("unknown ones last, in order") << QStringList{"zz", "watchos", "tvos"}
                                                     << QStringLiteral("Apple\u00A0TV\u00A0\u00B7 zz\u00A0\u00B7 Apple\u00A0Watch")
                                                     << QStringLiteral("Apple TV, zz, Apple Watch");
        QTest::newRow("none") << QStringList{} << QString() << QString();
    }
    void platformLine()
    {
        QFETCH(QStringList, platforms);
        QFETCH(QString, line);
        QFETCH(QString, spoken);
        QCOMPARE(OurAppRow::platformLine(platforms), line);
        QCOMPARE(OurAppRow::spokenPlatforms(platforms), spoken);
    }

    // The hint follows the action's kind and, for plain Open, its destination. A code-or-open
    // action on the App Store reads like the store sheet, and a QR code action ignores its
    // destination.
    void accessibilityHints_data()
    {
        QTest::addColumn<OurAppAction>("action");
        QTest::addColumn<QString>("hint");
        const QuorixLink l = link(QStringLiteral("https://a.example/"));
        QTest::newRow("store sheet") << OurAppAction{OurAppDestination::appStore, OurAppAction::StoreSheet{"1", l}}
                                     << "Shows the app in the App Store";
        QTest::newRow("open website") << OurAppAction{OurAppDestination::website, OurAppAction::Open{l, {}}}
                                      << "Opens the website";
        QTest::newRow("open store") << OurAppAction{OurAppDestination::appStore, OurAppAction::Open{l, {}}}
                                    << "Opens App Store";
        QTest::newRow("open testflight") << OurAppAction{OurAppDestination::testFlight, OurAppAction::Open{l, {}}}
                                         << "Opens TestFlight";
        QTest::newRow("open or code") << OurAppAction{OurAppDestination::appStore, OurAppAction::OpenOrShowCode{l, l, l}}
                                      << "Shows the app in the App Store";
        QTest::newRow("code") << OurAppAction{OurAppDestination::website, OurAppAction::QrCode{l, l}}
                              << "Shows a code to scan with your iPhone or iPad";
    }
    void accessibilityHints()
    {
        QFETCH(OurAppAction, action);
        QFETCH(QString, hint);
        QCOMPARE(OurAppRow::accessibilityHint(action), hint);
    }

    // The name is kept verbatim: the markup stays in nameText and the tile letter is the first
    // character "<". Empty platforms and description give nullopt instead of an empty string. No
    // actions gives no buttons, and false as the second argument gives no badge.
    void parts()
    {
        auto icons = cache();
        PromotedApp bare = app(QStringLiteral("<i>Bare</i>"));
        bare.platforms.clear();
        bare.shortDescription.clear();
        OurAppRow card(bare, false, {}, {}, nullptr, icons.get());
        QCOMPARE(card.nameText(), QStringLiteral("<i>Bare</i>"));
        QCOMPARE(card.platformText(), std::nullopt);
        QCOMPARE(card.descriptionText(), std::nullopt);
        QVERIFY(card.buttons().isEmpty());
        QVERIFY(!card.showsBadge());
        QCOMPARE(card.iconTile()->shownLetter(), QStringLiteral("<"));

        // Two regional-indicator code points form one flag grapheme, and the tile must keep both
        // rather than half of a surrogate sequence.
        OurAppRow full(app(QStringLiteral("\U0001F1EB\U0001F1F7 Flags")), true,
                       OurApps::actions(app(), AppPlatform::mac, std::nullopt), {}, nullptr, icons.get());
        QVERIFY(full.showsBadge());
        QCOMPARE(full.platformText(), QStringLiteral("iPhone\u00A0\u00B7 Mac"));
        QCOMPARE(full.descriptionText(), app().shortDescription);
        // A whole character, even when it is made of several code points.
        QCOMPARE(full.iconTile()->shownLetter(), QStringLiteral("\U0001F1EB\U0001F1F7"));
        // Redacting the card blanks the tile letter.
        full.setRedacted(true);
        QCOMPARE(full.iconTile()->shownLetter(), QString());
    }

    // The first arrangement that fits the card's width: one row, the first button above the
    // others, one column. Every press hands over its own action; the first button is prominent.
    void buttonsArrangeAndPerform_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<OurAppRow::ButtonArrangement>("arrangement");
        QTest::newRow("wide") << 700 << OurAppRow::ButtonArrangement::oneRow;
        QTest::newRow("narrow") << 300 << OurAppRow::ButtonArrangement::twoRows;
        QTest::newRow("very narrow") << 180 << OurAppRow::ButtonArrangement::column;
    }
    // Expected results: 700 px gives one row, 300 px gives two rows, 180 px gives a column.
    void buttonsArrangeAndPerform()
    {
        QFETCH(int, width);
        QFETCH(OurAppRow::ButtonArrangement, arrangement);
        auto icons = cache();
        QList<OurAppAction> pressed;
        const QList<OurAppAction> actions = OurApps::actions(app(), AppPlatform::mac, std::nullopt);
        QCOMPARE(actions.size(), 3);
        OurAppRow card(app(), false, actions, [&pressed](const OurAppAction &a) { pressed.append(a); }, nullptr,
                       icons.get());
        // Clears the minimum width so the resize below can go as narrow as 180 px, and the height
        // comes from heightForWidth so the chosen arrangement fits.
        card.setMinimumWidth(0);
        card.resize(width, card.heightForWidth(width));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.buttonArrangement(), arrangement);
        const QList<PXButton *> buttons = card.buttons();
        QCOMPARE(buttons.size(), 3);
        // Only the first button is checked as primary and the second as secondary; the third's
        // style is not checked.
        QVERIFY(std::holds_alternative<PXPrimaryButtonStyle>(buttons[0]->buttonStyle()));
        QVERIFY(std::holds_alternative<PXSecondaryButtonStyle>(buttons[1]->buttonStyle()));
        QCOMPARE(buttons[0]->text(), QStringLiteral("App Store"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("Website"));
        // Each arrangement is checked by geometry: equal centre heights for one row, the second
        // and third buttons sharing a row below the first for two rows, and strictly increasing
        // tops for a column.
        if (arrangement == OurAppRow::ButtonArrangement::oneRow) {
            QCOMPARE(buttons[0]->geometry().center().y(), buttons[2]->geometry().center().y());
        } else if (arrangement == OurAppRow::ButtonArrangement::twoRows) {
            QVERIFY(buttons[1]->y() > buttons[0]->y());
            QCOMPARE(buttons[1]->y(), buttons[2]->y());
        } else {
            QVERIFY(buttons[2]->y() > buttons[1]->y() && buttons[1]->y() > buttons[0]->y());
        }
        // Clicks every button in order, so pressed equals actions only if each button reports its
        // own action exactly once.
        for (PXButton *b : buttons) {
            QCOMPARE(b->controlSize(), PXControlSize::large);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        }
        QCOMPARE(pressed, actions);
    }

    // At a large desktop text scale the header stacks tile, title block and badge; below the
    // threshold the badge sits at the far right of one row.
    void headerStacksAtLargeText_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("standard") << 1.0 << false;
        QTest::newRow("large text, below the threshold") << 1.4 << false;
        QTest::newRow("at the threshold") << OurAppRow::stackedHeaderTextScale << true;
        QTest::newRow("very large") << 2.0 << true;
    }
    // The pixel size is scale times 10 pt at 96 dpi. For example, 1.4 gives 18.67 px, which rounds
    // to 19, and textScale then reads 19 / 13.33 = 1.425. textScale is checked against the rounded
    // pixel size, not the row's scale.
    void headerStacksAtLargeText()
    {
        QFETCH(qreal, scale);
        QFETCH(bool, stacked);
        const QFont original = QApplication::font();
        // The scope guard restores the application font even when a failed check returns from the
        // test early.
        const auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
        QFont large = original;
        large.setPixelSize(qRound(scale * 10 * 96 / 72));
        auto icons = cache();
        OurAppRow card(app(), true, OurApps::actions(app(), AppPlatform::mac, std::nullopt), {}, nullptr, icons.get());
        // The font changes after the card is built, so this checks that the card reacts to font
        // changes, not just to its starting font.
        QApplication::setFont(large);
        QCOMPARE(OurAppRow::textScale(), large.pixelSize() / (10.0 * 96 / 72));
        card.resize(420, card.heightForWidth(420));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Polled rather than compared at once, since the card may learn of the font change through
        // a queued event.
        QTRY_COMPARE(card.isHeaderStacked(), stacked);
        QWidget *badge = nullptr;
        // The badge is located as the direct child whose class inherits PXPill.
        for (QWidget *child : card.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->inherits("PXPill"))
                badge = child;
        }
        QVERIFY(badge);
        // The layout follows on the next turn of the event loop.
        const auto arranged = [&card, badge, stacked] {
            const QRect tile = card.iconTile()->geometry();
            const QRect title = card.titleBlock()->geometry();
            if (stacked)
                return title.top() > tile.bottom() && badge->geometry().top() > title.bottom() && badge->x() == tile.x();
            // Side by side, the title starts right of the tile within its height, and the badge's
            // right pixel sits padding pixels from the card's edge. QRect::right() is x + width -
            // 1, hence the extra 1.
            return title.left() > tile.right() && title.top() <= tile.bottom()
                && badge->geometry().right() == card.width() - OurAppRow::padding - 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(arranged(), 5000);
        // Restoring the normal font must unstack the header again on the same card.
        QApplication::setFont(original);
        QTRY_VERIFY(!card.isHeaderStacked());
    }

    // A loaded icon fades in over 0.25 s, easing out; with reduce motion it shows at once, and an
    // icon already cached when the card is made never fades.
    void iconFadesIn_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    // Runs twice, with the reduce-motion override off and then on; the override is cleared at the
    // end.
    void iconFadesIn()
    {
        QFETCH(bool, reduceMotion);
        PXMotion::instance().setReduceMotion(reduceMotion);
        fake_.answer("GET", "/fade.png", PromoTest::file(PromoTest::iconPng(QColor(255, 120, 0), QColor(0, 200, 120))));
        auto icons = cache();
        PromotedApp withIcon = app();
        QUrl url = fake_.baseUrl();
        url.setPath(QStringLiteral("/fade.png"));
        withIcon.iconURL = link(url.toString());
        OurAppRow card(withIcon, false, {}, {}, nullptr, icons.get());
        // The fade animation is 250 ms long, and its curve is compared with PXEasing::easeOut at
        // four sample points.
        QCOMPARE(card.iconFade()->duration(), 250);
        for (qreal t : {0.1, 0.25, 0.5, 0.8})
            QCOMPARE(card.iconFade()->easingCurve().valueForProgress(t), PXEasing::easeOut(t));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // What the card looks like the moment the icon arrives.
        bool fading = false;
        qreal opacity = -1;
        qreal glow = -1;
        // Records the state in the same turn as the signal, before any animation frame runs. With
        // motion on, opacity and glow must start at 0 and the fade must be running; with reduce
        // motion both are 1 and nothing fades.
        connect(&card, &OurAppRow::iconChanged, this, [&] {
            fading = card.isIconFading();
            opacity = card.iconTile()->imageOpacity();
            glow = card.cardBackground()->glowAmount();
        });
        QSignalSpy shown(&card, &OurAppRow::iconChanged);
        QVERIFY(shown.wait(PromoTest::wait));
        QVERIFY(card.iconTile()->hasImage());
        QCOMPARE(fading, !reduceMotion);
        QCOMPARE(opacity, reduceMotion ? 1.0 : 0.0);
        QCOMPARE(glow, reduceMotion ? 1.0 : 0.0);
        // After the fade, or at once with reduce motion, opacity and glow both end at 1.
        QTRY_VERIFY_WITH_TIMEOUT(!card.isIconFading(), 5000);
        QCOMPARE(card.iconTile()->imageOpacity(), 1.0);
        QCOMPARE(card.cardBackground()->glowAmount(), 1.0);

        // Motion is turned back on so the card built next would fade if it were going to; it must
        // not, because its icon is already cached.
        PXMotion::instance().setReduceMotion(false);
        OurAppRow later(withIcon, false, {}, {}, nullptr, icons.get());
        QVERIFY(later.iconTile()->hasImage());
        QVERIFY(!later.isIconFading());
        QCOMPARE(later.iconTile()->imageOpacity(), 1.0);
        PXMotion::instance().clearOverride();
    }

    // Assistive technologies skip the tile and the background and read the title block as one
    // element: the name, then the platforms.
    void accessibility()
    {
        auto icons = cache();
        OurAppRow card(app(), true, OurApps::actions(app(), AppPlatform::mac, std::nullopt), {}, nullptr, icons.get());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QAccessibleInterface *tile = QAccessible::queryAccessibleInterface(card.iconTile());
        QVERIFY(tile);
        QVERIFY(tile->state().invisible);
        QCOMPARE(tile->text(QAccessible::Name), QString());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&card);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Pexora"));
        QStringList children;
        bool titleFound = false;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            QVERIFY(child);
            QVERIFY(child->object() != card.iconTile());
            QVERIFY(child->object() != card.cardBackground());
            // indexOfChild must agree with the loop index, so child lookups work in both
            // directions.
            QCOMPARE(face->indexOfChild(child), i);
            titleFound = titleFound || child->object() == card.titleBlock();
        }
        QVERIFY(titleFound);
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(card.titleBlock());
        // The title block has no accessible children and its role is static text; its name is the
        // app name followed by the spoken platform list.
        QCOMPARE(title->childCount(), 0);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Pexora, iPhone, Mac"));
        QCOMPARE(title->role(), QAccessible::StaticText);
    }

    // A card loads its icon through the cache; a later card for the same link shows it at once
    // and starts no load; a card without a link never starts one.
    void iconsLoadOnceAndShowAtOnce()
    {
        fake_.answer("GET", "/icon.png", PromoTest::file(PromoTest::iconPng(QColor(255, 120, 0), QColor(0, 200, 120))));
        auto icons = cache();
        PromotedApp withIcon = app();
        QUrl url = fake_.baseUrl();
        url.setPath(QStringLiteral("/icon.png"));
        withIcon.iconURL = link(url.toString());

        // Both cards start before any load finishes; they get one request between them, since only
        // one request is recorded.
        OurAppRow first(withIcon, false, {}, {}, nullptr, icons.get());
        OurAppRow second(withIcon, false, {}, {}, nullptr, icons.get());
        // Loading is asynchronous, so right after construction the first card has no icon and no
        // glow.
        QVERIFY(!first.currentIcon());
        QVERIFY(!first.cardBackground()->hasGlow());
        QSignalSpy shown(&second, &OurAppRow::iconChanged);
        // When the second card's signal fires, the first card already has its icon too.
        QVERIFY(shown.wait(PromoTest::wait));
        QVERIFY(first.currentIcon() && second.currentIcon());
        QVERIFY(first.iconTile()->hasImage());
        QVERIFY(first.cardBackground()->hasGlow());
        QCOMPARE(fake_.requests().size(), 1);

        // Built after the load, this card gets the cached image from its constructor and starts no
        // new load.
        OurAppRow later(withIcon, false, {}, {}, nullptr, icons.get());
        QVERIFY(later.iconTile()->hasImage());
        QVERIFY(!icons->isLoading(url));
        // The default sample app has no icon link. The 50 ms wait gives any stray request time to
        // reach the fake before the request count is checked again.
        OurAppRow none(app(), false, {}, {}, nullptr, icons.get());
        QVERIFY(!none.currentIcon());
        QTest::qWait(50);
        QCOMPARE(fake_.requests().size(), 1);
    }

    // A loading placeholder breathes between full and 0.45 opacity; with reduce motion it rests
    // at 0.7, and it never runs while hidden.
    void pulse()
    {
        // The placeholder is not animating after apply, while its widget is still hidden.
        QWidget content;
        content.resize(100, 100);
        Pulse *pulse = Pulse::apply(&content);
        QVERIFY(!pulse->isAnimating());
        PXMotion::instance().setReduceMotion(true);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        QVERIFY(!pulse->isAnimating());
        // With reduce motion on, a shown placeholder stays still at Pulse::still.
        QCOMPARE(pulse->opacity(), Pulse::still);
        PXMotion::instance().setReduceMotion(false);
        // Turning reduce motion off while the widget is visible starts the pulse at once. Opacity
        // must then drop below 0.6 and rise above 0.9, which shows one full breath.
        QVERIFY(pulse->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(pulse->opacity() < 0.6, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pulse->opacity() > 0.9, 5000);
        // Hiding the widget stops the animation straight away.
        content.hide();
        QVERIFY(!pulse->isAnimating());
        PXMotion::instance().clearOverride();
    }

    // The other-app row takes only the app, a parent and the cache, and shows the name with no
    // badge and no buttons.
    void otherAppRowHasNoBadgeNorButtons()
    {
        auto icons = cache();
        OtherAppRow row(app(), nullptr, icons.get());
        QVERIFY(!row.showsBadge());
        QVERIFY(row.buttons().isEmpty());
        QCOMPARE(row.nameText(), QStringLiteral("Pexora"));
    }
};

// QTEST_MAIN supplies main() and the application object these widget tests need; the moc include
// compiles the meta-object code for the Q_OBJECT class defined in this source file.
QTEST_MAIN(tst_OurAppRow)
#include "tst_OurAppRow.moc"
