// The design tokens: palette, classification tints, text styles and the symbol table.
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Rows store these values as int, so the order of the five values must match the integers
// classificationTint takes: 0 maps to red and 4 to green.
enum class Verdict { confirmedCamera, likelyCamera, possibleCamera, unknown, other };

// Every symbol name the screens ask for.
const QStringList screenSymbols = {
    "antenna.radiowaves.left.and.right.slash", "apple.logo", "arrow.clockwise", "arrow.down.circle.fill",
    "arrow.right", "arrow.triangle.2.circlepath", "arrow.up.right", "book", "camera.fill", "camera.viewfinder",
    "checkmark", "checkmark.circle.fill", "checkmark.shield.fill", "chevron.down", "chevron.right", "chevron.up",
    "circle.dashed", "dot.radiowaves.left.and.right", "dot.radiowaves.right", "ellipsis", "envelope",
    "exclamationmark.circle.fill", "exclamationmark.shield.fill", "exclamationmark.triangle.fill",
    "externaldrive.fill", "gearshape.fill", "globe", "hand.raised.fill", "house.fill", "lock.fill", "lock.shield",
    "lock.trianglebadge.exclamationmark.fill", "magnifyingglass", "network", "person.crop.circle", "person.fill",
    "person.fill.questionmark", "play.fill", "point.3.connected.trianglepath.dotted", "printer.fill",
    "questionmark.circle", "questionmark.diamond.fill", "rectangle.portrait.and.arrow.right", "scope",
    "slash.circle", "square.and.arrow.up", "square.grid.2x2", "terminal.fill", "tv.fill", "video.badge.ellipsis",
    "video.fill", "wifi", "wifi.exclamationmark", "xmark", "xmark.circle",
};

// Reads the codepoint list at the build-defined path PX_ICON_CODEPOINTS and parses it with a regex
// rather than a JSON parser. If the file cannot be opened it returns an empty hash, which
// codepointsMatchTheFontsNames turns into a failure that names the path.
QHash<QString, char16_t> materialCodepoints()
{
    QFile f(QStringLiteral(PX_ICON_CODEPOINTS));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, char16_t> out;
    // Static, so the pattern is compiled once. Only lowercase names made of letters, digits or
    // underscores, followed by lowercase hex, match. Any other text in the file is skipped without
    // error.
    static const QRegularExpression line(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]+)"));
    for (auto it = line.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
        const auto m = it.next();
        // The regex already guarantees hex digits, so parsing in base 16 cannot hit the zero
        // returned for bad input. For example, the pair "abc": e0ff stores key abc with value
        // 0xE0FF.
        out.insert(m.captured(1), char16_t(m.captured(2).toUInt(nullptr, 16)));
    }
    return out;
}

// Loads the bundled font from the Qt resource system at pixel size 24. A missing resource yields a
// default QRawFont, which the caller rejects through isValid().
QRawFont embeddedIconFont()
{
    QFile f(QStringLiteral(":/pexora/fonts/MaterialIcons-Regular.ttf"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(f.readAll(), 24);
}

} // namespace

class tst_PXThemeTokens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives exact 8-bit channels plus an alpha fraction. The translucent tokens
    // (cardFill, chipFill, hairline) are white whose opacity is carried only by alpha.
    void palette_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<double>("alpha");
        QTest::newRow("accent") << PXTheme::accent << 60 << 203 << 255 << 1.0;
        QTest::newRow("sky") << PXTheme::sky << 55 << 185 << 255 << 1.0;
        QTest::newRow("blue") << PXTheme::blue << 42 << 92 << 255 << 1.0;
        QTest::newRow("amber") << PXTheme::amber << 255 << 154 << 46 << 1.0;
        QTest::newRow("textSecondary") << PXTheme::textSecondary << 166 << 181 << 209 << 1.0;
        QTest::newRow("textTertiary") << PXTheme::textTertiary << 103 << 121 << 159 << 1.0;
        QTest::newRow("cardFill") << PXTheme::cardFill << 255 << 255 << 255 << 0.045;
        QTest::newRow("chipFill") << PXTheme::chipFill << 255 << 255 << 255 << 0.08;
        QTest::newRow("hairline") << PXTheme::hairline << 255 << 255 << 255 << 0.08;
        QTest::newRow("red") << PXTheme::red << 255 << 77 << 97 << 1.0;
        QTest::newRow("orange") << PXTheme::orange << 255 << 154 << 61 << 1.0;
        QTest::newRow("yellow") << PXTheme::yellow << 255 << 207 << 74 << 1.0;
        QTest::newRow("green") << PXTheme::green << 62 << 224 << 161 << 1.0;
        QTest::newRow("slate") << PXTheme::slate << 140 << 157 << 189 << 1.0;
    }
    void palette()
    {
        QFETCH(QColor, color);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(double, alpha);
        // The spec must be Rgb so the channels are compared as stored rather than converted from
        // another colour model. Alpha is compared within 0.001 because alphaF() is derived from
        // integer storage and 0.045 is not exact.
        QCOMPARE(color.spec(), QColor::Rgb);
        QCOMPARE(color.red(), r);
        QCOMPARE(color.green(), g);
        QCOMPARE(color.blue(), b);
        QVERIFY2(qAbs(color.alphaF() - alpha) < 0.001, qPrintable(QString::number(color.alphaF())));
    }

    void classificationTint_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QColor>("tint");
        QTest::newRow("confirmedCamera") << int(Verdict::confirmedCamera) << PXTheme::red;
        QTest::newRow("likelyCamera") << int(Verdict::likelyCamera) << PXTheme::orange;
        QTest::newRow("possibleCamera") << int(Verdict::possibleCamera) << PXTheme::yellow;
        QTest::newRow("unknown") << int(Verdict::unknown) << PXTheme::slate;
        QTest::newRow("other") << int(Verdict::other) << PXTheme::green;
    }
    void classificationTint()
    {
        QFETCH(int, verdict);
        QFETCH(QColor, tint);
        // The enum overload and the integer overload must agree for every verdict.
        QCOMPARE(PXTheme::tint(Verdict(verdict)), tint);
        QCOMPARE(PXTheme::classificationTint(verdict), tint);
    }

    void brandGradientRunsCornerToCorner()
    {
        // The gradient must run from the top-left to the bottom-right corner. For (10, 20, 100,
        // 50) that is (10, 20) to (10+100, 20+50) = (110, 70), with exactly two stops, sky to
        // blue.
        const QLinearGradient g = PXTheme::brandGradient(QRectF(10, 20, 100, 50));
        QCOMPARE(g.start(), QPointF(10, 20));
        QCOMPARE(g.finalStop(), QPointF(110, 70));
        QCOMPARE(g.stops().size(), 2);
        QCOMPARE(g.stops().first(), QGradientStop(0, PXTheme::sky));
        QCOMPARE(g.stops().last(), QGradientStop(1, PXTheme::blue));
    }

    void colourHelpers()
    {
        // withOpacity scales the colour's existing alpha instead of replacing it. Accent has alpha
        // 1.0, so 1.0 × 0.5 gives 0.5. cardFill has alpha 0.045, so 0.045 × 0.5 gives 0.0225.
        QVERIFY(qAbs(PXTheme::withOpacity(PXTheme::accent, 0.5).alphaF() - 0.5) < 0.001);
        QVERIFY(qAbs(PXTheme::withOpacity(PXTheme::cardFill, 0.5).alphaF() - 0.0225) < 0.001);
        const QColor clear = PXTheme::clearOf(PXTheme::red);
        QCOMPARE(clear.alpha(), 0);
        QCOMPARE(clear.rgb(), PXTheme::red.rgb()); // fades keep their hue instead of passing through black
        // A brightness change of -0.06 takes white's red channel from 1.0 to 0.94. Black cannot
        // get darker, so -0.5 leaves it unchanged.
        const QColor darker = PXTheme::withBrightness(Qt::white, -0.06);
        QVERIFY(qAbs(darker.redF() - 0.94) < 0.002);
        QCOMPARE(PXTheme::withBrightness(Qt::black, -0.5), QColor(Qt::black));
    }

    void textStylesKeepTheirOrder()
    {
        // The pixel sizes must strictly decrease along this list, so two styles with equal sizes
        // here fail the loop.
        const QList<PXTextStyle> descending = {PXTextStyle::largeTitle, PXTextStyle::title, PXTextStyle::title2,
                                               PXTextStyle::title3, PXTextStyle::body, PXTextStyle::callout,
                                               PXTextStyle::subheadline, PXTextStyle::footnote};
        for (qsizetype i = 1; i < descending.size(); ++i)
            QVERIFY(PXTextStyles::spec(descending[i]).pixelSize < PXTextStyles::spec(descending[i - 1]).pixelSize);
        // The headline is the body size, emphasised.
        QCOMPARE(PXTextStyles::spec(PXTextStyle::headline).pixelSize, PXTextStyles::spec(PXTextStyle::body).pixelSize);
        // The headline is heavier than the body, and caption2 may equal the footnote size but
        // never exceed it.
        QVERIFY(PXTextStyles::spec(PXTextStyle::headline).weight > PXTextStyles::spec(PXTextStyle::body).weight);
        QVERIFY(PXTextStyles::spec(PXTextStyle::caption2).pixelSize <= PXTextStyles::spec(PXTextStyle::footnote).pixelSize);
        // Weight and design override the style's own spec. QFontInfo checks the font actually
        // resolved, so a fixed-pitch family must be available on the test machine.
        const QFont f = PXTextStyles::font(PXTextStyle::caption2, QFont::Bold, PXFontDesign::monospaced);
        QCOMPARE(f.pixelSize(), 10);
        QCOMPARE(f.weight(), QFont::Bold);
        QVERIFY(QFontInfo(f).fixedPitch());
    }

    void monospacedDigitsTakeEqualCells()
    {
        const QFont f = PXTextStyles::font(PXTextStyle::title);
        // With the tabular flag set, every digit takes the same cell, so "111" and "888" measure
        // the same. In "12%" only the two digits use cells and the percent sign keeps its natural
        // advance.
        QCOMPARE(PXTextStyles::advance(f, QStringLiteral("111"), true), PXTextStyles::advance(f, QStringLiteral("888"), true));
        QCOMPARE(PXTextStyles::advance(f, QStringLiteral("12%"), true),
                 PXTextStyles::advance(f, QStringLiteral("88"), true) + QFontMetricsF(f).horizontalAdvance(QLatin1Char('%')));
    }

    void everyScreenSymbolHasAGlyph()
    {
        // The failure message names the missing symbol, so one run reports every gap.
        for (const QString &name : screenSymbols)
            QVERIFY2(PXSymbol::isKnown(name), qPrintable(name));
    }

    void tableIsSortedAndUnique()
    {
        const auto table = PXSymbol::table();
        // A strict less-than rejects both out-of-order and repeated names. Starting at 1 lets an
        // empty or one-entry table pass without indexing out of range.
        for (size_t i = 1; i < table.size(); ++i)
            QVERIFY2(qstrcmp(table[i - 1].name, table[i].name) < 0, table[i].name);
    }

    void codepointsMatchTheFontsNames()
    {
        const QHash<QString, char16_t> codepoints = materialCodepoints();
        QVERIFY2(!codepoints.isEmpty(), PX_ICON_CODEPOINTS);
        const QRawFont font = embeddedIconFont();
        QVERIFY(font.isValid());
        QCOMPARE(font.familyName(), QStringLiteral("Material Icons"));
        // Each entry is checked against two independent sources: the codepoint list by Material
        // name and the embedded font's character map. A failing QVERIFY2 returns from the lambda
        // only, so the remaining entries are still checked.
        auto check = [&](const PXSymbol::Entry &e) {
            const QString material = QString::fromLatin1(e.material);
            QVERIFY2(codepoints.contains(material), e.material);
            QCOMPARE(e.codepoint, codepoints.value(material));
            QVERIFY2(font.supportsCharacter(QChar(e.codepoint)), e.material);
        };
        for (const auto &e : PXSymbol::table())
            check(e);
        // The fallback is not in the table, so it needs its own check.
        check(PXSymbol::fallback());
    }

    void unknownNameDrawsTheNeutralGlyph()
    {
        // This registers the expected warning for an unknown name. If the warning is not emitted,
        // the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no glyph for symbol")));
        const QString glyph = PXSymbol::glyph(QStringLiteral("sparkles.rectangle.stack"));
        // An unknown name resolves to the fallback glyph rather than an empty string. The empty
        // name also counts as unknown.
        QCOMPARE(glyph, QString(QChar(PXSymbol::fallback().codepoint)));
        QVERIFY(!PXSymbol::isKnown(QString()));
        QCOMPARE(PXSymbol::glyph(QStringLiteral("video.fill")), QString(QChar(0xe04b)));
    }

    void iconFontIsEmbedded()
    {
        QCOMPARE(PXSymbol::fontFamily(), QStringLiteral("Material Icons"));
        // Drawing a symbol puts ink in its box.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        // The image starts fully transparent so that only the drawn glyph contributes alpha.
        image.fill(Qt::transparent);
        QPainter p(&image);
        PXSymbol::draw(p, QRectF(0, 0, 40, 40), QStringLiteral("video.fill"), Qt::white, 20);
        // The painter must end before pixels are read, so that all painting has been applied to
        // the image.
        p.end();
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ink += qAlpha(image.pixel(x, y)) > 128;
        // More than 100 of the 1600 pixels must be over half opaque. This proves the embedded
        // font, not a missing-glyph box of thin lines, drew the symbol.
        QVERIFY2(ink > 100, qPrintable(QString::number(ink)));
    }
};

QTEST_MAIN(tst_PXThemeTokens)
#include "tst_PXThemeTokens.moc"
