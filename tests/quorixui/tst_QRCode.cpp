/*
 * Tests QR code generation and the sheet that shows it. QRCode turns text into a module grid and
 * an image, and PromoTest::zbarDecode reads images back to prove the text survives. QRCodeView
 * renders the grid at a device pixel ratio, which isCrisp checks pixel by pixel. ShownCode holds
 * the app name, destination, encoded link and plain link that QRCodeSheet lays out with a title,
 * caption, link text and Done button, leaving out the code view when the link does not fit.
 */
#include "PromoTestSupport.h"

#include "QuorixUI/ClampedText.h"
#include "QuorixUI/QRCode.h"
#include "QuorixUI/QRCodeSheet.h"
#include "QuorixUI/QRCodeView.h"
#include "QuorixUI/ShownCode.h"

#include "Pexora/ui/PXButton.h"

#include <QApplication>
#include <QTest>

namespace {

// The text must parse, since the result is dereferenced unchecked.
QuorixLink link(const char *text)
{
    return *QuorixLink::parse(QString::fromUtf8(text));
}

// Every pixel pure black or pure white, and every module a whole square of `scale` pixels.
bool isCrisp(const QImage &image, const QRCode::Modules &modules, int scale, QString *why)
{
    // The size is checked first, so the loop below never asks for a module outside the grid.
    if (image.width() != modules.size * scale || image.height() != modules.size * scale) {
        *why = QStringLiteral("size %1, want %2").arg(image.width()).arg(modules.size * scale);
        return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = modules.isDark(x / scale, y / scale) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            if ((image.pixel(x, y) & 0xffffff) != (want & 0xffffff)) {
                *why = QStringLiteral("pixel %1,%2").arg(x).arg(y);
                return false;
            }
        }
    }
    return true;
}

} // namespace

class tst_QRCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesBackToItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("store link") << QStringLiteral("https://apps.apple.com/app/pexora/id1234567890");
        QTest::newRow("counting link with from") << QStringLiteral(
            "https://svc.example/pexora/v1/apps/app-1/click?to=appstore&x=1&from=com.vornel.pexora");
        QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("https://example.com/caf\u00e9/\u6f22\u5b57");
    }
    void decodesBackToItsText()
    {
        QFETCH(QString, text);
        // Scale 16 gives each module a 16-pixel square, large enough for the decoder.
        const std::optional<QImage> image = QRCode::image(text, 16);
        QVERIFY(image);
        // The image is given a white border as the sheet's tile gives it.
        QImage framed(image->width() + 64, image->height() + 64, QImage::Format_RGB32);
        framed.fill(Qt::white);
        QPainter(&framed).drawImage(32, 32, *image);
        QString error;
        QCOMPARE(PromoTest::zbarDecode(framed, &error), text);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void noImageWithoutScaleOrRoom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        // Zero or negative scale, text past what level M holds, and empty text all give no image.
        QTest::newRow("scale 0") << QStringLiteral("https://example.com/") << 0;
        QTest::newRow("negative scale") << QStringLiteral("https://example.com/") << -3;
        QTest::newRow("too long for level M") << QString(2400, QLatin1Char('a')) << 1;
        QTest::newRow("empty") << QString() << 4;
    }
    void noImageWithoutScaleOrRoom()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QVERIFY(!QRCode::image(text, scale));
    }

    void crispAtEveryPixelRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        // Fractional ratios are included, where non-whole pixel sizes would show as blurred module
        // edges.
        for (qreal r : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
            QTest::addRow("%.2f", r) << r;
    }
    void crispAtEveryPixelRatio()
    {
        QFETCH(qreal, ratio);
        const std::optional<QRCode::Modules> modules = QRCode::modules(QStringLiteral("https://apps.apple.com/app/id42"));
        QVERIFY(modules);
        QRCodeView view(*modules, QStringLiteral("https://apps.apple.com/app/id42"));
        QPoint topLeft;
        const QImage code = view.renderedCode(ratio, &topLeft);
        // The expected scale is the largest that QRCode picks for a square of side × ratio device
        // pixels, so the rendered code must match it exactly.
        const int scale = QRCode::fittingScale(*modules, int(QRCodeView::side * ratio));
        QString why;
        QVERIFY2(isCrisp(code, *modules, scale, &why), qPrintable(why));
        // The code fills most of the square it is given and sits inside the tile.
        QVERIFY(code.width() > QRCodeView::side * ratio * 0.85);
        QVERIFY(code.width() <= QRCodeView::side * ratio);
        // One pixel below the scaled margin is allowed.
        QVERIFY(topLeft.x() >= int(QRCodeView::margin * ratio) - 1);
    }

    void shownCodeIdentityAndEquality()
    {
        const ShownCode a{QStringLiteral("Pexora"), OurAppDestination::appStore, link("https://c.example/x"),
                          link("https://apps.apple.com/app/id1")};
        ShownCode b = a;
        b.app = QStringLiteral("Other");
        // id() ignores the app name while equality does not, so a renamed app keeps its id but
        // compares unequal.
        QCOMPARE(a.id(), b.id());
        QVERIFY(a != b);
        b.app = a.app;
        QCOMPARE(a, b);
        // The plain link takes part in equality too.
        b.url = link("https://apps.apple.com/app/id2");
        QVERIFY(a != b);
        // The title joins the app name and the destination's label with a middle dot.
        QCOMPARE(a.title(), QStringLiteral("Pexora \u00B7 App Store"));
    }

    // What the image carries is what the text under it and its label say, even when the plain
    // link differs.
    void sheetShowsAndLabelsWhatItEncodes()
    {
        // The code link and the plain link differ, and the name holds markup that must appear
        // literally in the title.
        const ShownCode shown{QStringLiteral("Pexora <b>Pro</b>"), OurAppDestination::testFlight,
                              link("https://svc.example/pexora/v1/apps/a/click?from=com.vornel.pexora"),
                              link("https://testflight.apple.com/join/abc")};
        QRCodeSheet sheet(shown);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.titleText(), QStringLiteral("Pexora <b>Pro</b> \u00B7 TestFlight"));
        QCOMPARE(sheet.captionText(), QStringLiteral("Scan with the camera on your iPhone or iPad, or go to:"));
        // The text under the code is the encoded link, not the plain one.
        QCOMPARE(sheet.linkText(), shown.code.text());
        QVERIFY(sheet.codeView());
        QCOMPARE(sheet.codeView()->accessibleName(), QStringLiteral("QR code for ") + shown.code.text());
        // The code view keeps a fixed 274 by 274 size.
        QCOMPARE(sheet.codeView()->size(), QSize(274, 274));
        QString error;
        QCOMPARE(PromoTest::zbarDecode(sheet.codeView()->grab().toImage(), &error), shown.code.text());
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Another code replaces the one shown.
        ShownCode other = shown;
        other.code = link("https://other.example/");
        other.url = link("https://other.example/plain");
        // setCode() must update the image, the link text and the accessible name together.
        sheet.setCode(other);
        QCOMPARE(PromoTest::zbarDecode(sheet.codeView()->grab().toImage(), &error), other.code.text());
        QCOMPARE(sheet.linkText(), other.code.text());
        QCOMPARE(sheet.codeView()->accessibleName(), QStringLiteral("QR code for ") + other.code.text());

        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
        // Done finishes the dialog once.
        QCOMPARE(finished.size(), 1);
    }

    void sheetWithoutRoomForTheCode()
    {
        // 3000 extra characters are more than a QR code at this level holds.
        const QString longLink = QStringLiteral("https://example.com/") + QString(3000, QLatin1Char('a'));
        const ShownCode shown{QStringLiteral("Pexora"), OurAppDestination::website, *QuorixLink::parse(longLink),
                              *QuorixLink::parse(longLink)};
        QRCodeSheet sheet(shown);
        // Without room for a code the sheet leaves out the code view but still builds its title,
        // caption and Done button.
        QVERIFY(!sheet.codeView());
        QVERIFY(!sheet.titleText().isEmpty());
        QVERIFY(!sheet.captionText().isEmpty());
        QVERIFY(sheet.doneButton());
        // The link stops after three lines, the last one ending in an ellipsis.
        const QStringList lines = sheet.findChild<ClampedText *>()->lines(320);
        QCOMPARE(lines.size(), QRCodeSheet::maxLinkLines);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
    }
};

// QTEST_MAIN provides main() with a QApplication, which the widget tests need.
QTEST_MAIN(tst_QRCode)
#include "tst_QRCode.moc"
