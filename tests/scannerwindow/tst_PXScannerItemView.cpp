/*
 * Checks the device row view's static helpers and one live view. Each case builds a row with the
 * local row() helper and compares the helpers' outputs with expected tints, texts and heights.
 * Data-driven cases pair a _data function, which adds columns and rows, with a test function that
 * fetches the values by the same column names. The last two cases construct a view: one checks
 * that setRow skips an equal row, the other that a placeholder row gets its own description and
 * height.
 */
#include "PXWindowFixture.h"

#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/ui/PXScannerItemView.h"
#include "Pexora/ui/PXTheme.h"

#include <QTest>

namespace {

// Builds a device row with a fixed id, name, symbol and detail action, so only the four arguments
// can change a helper's output. The assessment is optional so that cases can tell an absent
// assessment from a present but empty one.
PXScannerRow row(PXDeviceClassification classification, int confidence, const QString &description,
                 std::optional<QString> assessment)
{
    PXScannerRow r;
    r.id = QStringLiteral("mac:AA");
    r.name = QStringLiteral("Hallway Camera");
    r.description = description;
    r.assessment = assessment;
    r.classification = classification;
    r.confidence = confidence;
    r.symbol = QStringLiteral("video.fill");
    r.action = PXScannerRow::Action::detail;
    return r;
}

} // namespace

// A device row is a pure function of its row: what shows, in which colours, and what it says.
class tst_PXScannerItemView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three camera classifications expect a card tint; unknown and other expect none.
    void cardTintOnlyForCameras_data()
    {
        QTest::addColumn<PXDeviceClassification>("classification");
        QTest::addColumn<bool>("tinted");
        QTest::newRow("confirmed") << PXDeviceClassification::confirmedCamera << true;
        QTest::newRow("likely") << PXDeviceClassification::likelyCamera << true;
        QTest::newRow("possible") << PXDeviceClassification::possibleCamera << true;
        QTest::newRow("unknown") << PXDeviceClassification::unknown << false;
        QTest::newRow("other") << PXDeviceClassification::other << false;
    }

    void cardTintOnlyForCameras()
    {
        QFETCH(PXDeviceClassification, classification);
        QFETCH(bool, tinted);
        // Confidence 50, an empty description and a non-empty assessment stay fixed, so only the
        // classification decides the tint.
        const PXScannerRow r = row(classification, 50, QString(), QStringLiteral("x"));
        QCOMPARE(PXScannerItemView::cardTint(r).has_value(), tinted);
        // The plain tint must follow the theme for every classification, tinted or not; only the
        // card tint is optional.
        QCOMPARE(PXScannerItemView::tint(r), PXTheme::tint(classification));
        if (tinted)
            QCOMPARE(*PXScannerItemView::cardTint(r), PXTheme::tint(classification));
    }

    void accessibilityValue_data()
    {
        QTest::addColumn<std::optional<QString>>("assessment");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");
        // The rows expect the assessment and description joined by a comma and space when both are
        // present. Either one appears alone when the other is absent or empty, and the value is an
        // empty string when neither is present.
        const QString a = QStringLiteral("Confirmed Camera \u00B7 95%");
        QTest::newRow("both") << std::optional<QString>(a) << QStringLiteral("10.0.0.2") << a + QStringLiteral(", 10.0.0.2");
        QTest::newRow("no description") << std::optional<QString>(a) << QString() << a;
        QTest::newRow("no assessment") << std::optional<QString>() << QStringLiteral("10.0.0.2") << QStringLiteral("10.0.0.2");
        // An assessment that is present but empty counts as absent: the value is just "d", with no
        // leading separator.
        QTest::newRow("empty assessment") << std::optional<QString>(QString()) << QStringLiteral("d") << QStringLiteral("d");
        QTest::newRow("neither") << std::optional<QString>() << QString() << QString();
    }

    void accessibilityValue()
    {
        QFETCH(std::optional<QString>, assessment);
        QFETCH(QString, description);
        QFETCH(QString, value);
        QCOMPARE(PXScannerItemView::accessibilityValue(row(PXDeviceClassification::confirmedCamera, 95, description, assessment)),
                 value);
    }

    void confidenceAndClassificationLines()
    {
        // Confidence 0 with no assessment hides both the confidence and the classification line.
        // Confidence 1 with an assessment shows both as "1%", so the boundary lies between 0 and
        // 1.
        const PXScannerRow none = row(PXDeviceClassification::unknown, 0, QString(), std::nullopt);
        QVERIFY(!PXScannerItemView::showsConfidence(none));
        QVERIFY(!PXScannerItemView::showsClassificationLine(none));
        const PXScannerRow one = row(PXDeviceClassification::unknown, 1, QString(), QStringLiteral("Unknown Device"));
        QVERIFY(PXScannerItemView::showsConfidence(one));
        QCOMPARE(PXScannerItemView::confidenceText(one), QStringLiteral("1%"));
        QVERIFY(PXScannerItemView::showsClassificationLine(one));
        // Each optional line adds height; a row without them is the badge's height plus padding.
        const qreal bare = PXScannerItemView::rowHeight(none);
        // With both optional lines hidden, the height must equal badgeSize plus paddingV above and
        // below, compared exactly.
        QCOMPARE(bare, PXScannerItemView::badgeSize + 2 * PXScannerItemView::paddingV);
        const PXScannerRow full = row(PXDeviceClassification::unknown, 1, QStringLiteral("10.0.0.2"), QStringLiteral("x"));
        // Only a lower bound is checked for the full row, so the test fixes no amount that the
        // extra lines add.
        QVERIFY(PXScannerItemView::rowHeight(full) >= bare);
    }

    void deviceTextIsSanitised_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // Markup is kept as literal text; the angle brackets pass through unchanged.
        QTest::newRow("plain") << QStringLiteral("Cam <b>1</b>") << QStringLiteral("Cam <b>1</b>");
        // The CR LF pair yields a single space between "Cam" and "1", and the tab yields one
        // space.
        QTest::newRow("line breaks") << QStringLiteral("Cam\r\n1\t2") << QStringLiteral("Cam 1 2");
        // Control characters are dropped rather than turned into spaces, and the printable
        // characters after them stay, so this input shows as "Cam[31m".
        QTest::newRow("controls") << QStringLiteral("Cam\x01\x1b[31m\x7f") << QStringLiteral("Cam[31m");
        // Override, isolate and direction-mark characters are removed outright, so the text after
        // them keeps its stored order.
        QTest::newRow("override") << QStringLiteral("photo\u202Egpj.exe") << QStringLiteral("photogpj.exe");
        QTest::newRow("isolates and marks") << QStringLiteral("\u2066a\u2069\u200Eb\u200F\u061C") << QStringLiteral("ab");
        // U+0085 becomes a space while U+009B is dropped, so "a", U+0085, "b", U+009B, "c" shows
        // as "a bc".
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b\u009Bc") << QStringLiteral("a bc");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
        // A character outside the Basic Multilingual Plane, held as a surrogate pair in QString,
        // survives the filter.
        QTest::newRow("emoji kept") << QStringLiteral("Cam \U0001F4F7") << QStringLiteral("Cam \U0001F4F7");
    }

    void deviceTextIsSanitised()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        // The name and the description get the same raw text, so both display helpers and
        // PXDisplayText::line are held to one expected output.
        PXScannerRow r = row(PXDeviceClassification::other, 0, raw, std::nullopt);
        r.name = raw;
        QCOMPARE(PXScannerItemView::displayName(r), shown);
        QCOMPARE(PXScannerItemView::displayDescription(r), shown);
        QCOMPARE(PXDisplayText::line(raw), shown);
    }

    void equalRowsDoNotRedraw()
    {
        const PXScannerRow r = row(PXDeviceClassification::likelyCamera, 80, QStringLiteral("10.0.0.2"), QStringLiteral("a"));
        PXScannerItemView view(r);
        // setRow returns false for a row equal to the current one and leaves rowChangeCount at 0.
        // Changing only the confidence, from 80 to 81, makes it return true and count once.
        QVERIFY(!view.setRow(r));
        QCOMPARE(view.rowChangeCount(), 0);
        PXScannerRow changed = r;
        changed.confidence = 81;
        QVERIFY(view.setRow(changed));
        QCOMPARE(view.rowChangeCount(), 1);
        QCOMPARE(view.accessibleName(), QStringLiteral("Hallway Camera"));
        QCOMPARE(view.accessibleDescription(), QStringLiteral("a, 10.0.0.2"));
    }

    void placeholderSaysItIsListening()
    {
        // A default row with only id, name and isPlaceholder set; the id here is plain text rather
        // than the "mac:" form that row() uses.
        PXScannerRow r;
        r.id = QStringLiteral("Network Devices");
        r.name = QStringLiteral("Scanning\u2026");
        r.isPlaceholder = true;
        PXScannerItemView view(r);
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Listening for devices. This takes a few seconds."));
        // Only a lower bound on the height is checked. It uses placeholderPadding instead of
        // paddingV, and the qreal sum is cast to int to match QWidget::height.
        QVERIFY(view.height() >= int(PXScannerItemView::badgeSize + 2 * PXScannerItemView::placeholderPadding));
    }
};

// QTEST_MAIN supplies main() and creates the application object that widgets need before any view
// is constructed.
QTEST_MAIN(tst_PXScannerItemView)
#include "tst_PXScannerItemView.moc"
