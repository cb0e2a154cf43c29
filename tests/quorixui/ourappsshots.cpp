// The Our Apps screen and its QR code sheet, saved as screenshots for looking at:
// `ourappsshots --out DIR [--size WxH] [--state list,sheet,placeholders,unavailable,empty,largetext,notice]`.
// "largetext" is the list at a desktop text scale of 1.6; "notice" the list after a press on a
// website button that nothing on the computer opens.
// The list comes from the fake HTTPS service on loopback, with icons it serves, through the real
// promoted-apps model, icon cache and screen. Run it inside tests/netns-run (under Xvfb for a
// real window).
#include "PromoTestSupport.h"

#include "PXScreenshotTool.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/OurAppRow.h"
#include "QuorixUI/OurAppsView.h"
#include "QuorixUI/QRCodeSheet.h"

#include "QuorixCore/OurApps.h"

#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXTheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// An app icon: a diagonal gradient with a simple white mark.
QByteArray icon(const QColor &from, const QColor &to, int mark)
{
    // A 512-pixel square; the marks below use fixed coordinates inside it.
    const int side = 512;
    QImage image(side, side, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From the top-left corner to the bottom-right, so `from` shows at the top left.
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 34, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF c(side / 2.0, side / 2.0);
    if (mark == 0) {
        // Angles are in sixteenths of a degree: three arcs around the centre, radii 70, 140 and
        // 200, each starting at 30 degrees and spanning 120.
        for (int r : {70, 140, 200})
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 34, 34);
    } else if (mark == 1) {
        QPainterPath leaf;
        leaf.moveTo(150, 380);
        leaf.cubicTo(150, 200, 260, 130, 380, 130);
        leaf.cubicTo(380, 260, 300, 370, 150, 380);
        p.drawPath(leaf);
    } else {
        p.drawRoundedRect(QRectF(140, 160, 232, 200), 30, 30);
        p.drawLine(QPointF(140, 230), QPointF(372, 230));
    }
    p.end();
    return PromoTest::png(image);
}

// Values are pasted into the JSON unescaped, so none may hold a quote or backslash. A null
// iconPath or bundle leaves that key out, while the website and click links are always written.
QByteArray appJson(const QString &base, const char *id, const char *name, const char *description,
                   const char *platforms, const char *iconPath, const char *bundle, bool store, bool testflight)
{
    QByteArray json = QByteArray("{\"id\":\"") + id + "\",\"project\":\"" + id + "\",\"name\":\"" + name
        + "\",\"shortDescription\":\"" + description + "\",\"platforms\":[" + platforms + "]";
    if (iconPath)
        json += ",\"iconURL\":\"" + base.toUtf8() + iconPath + "\"";
    if (bundle)
        json += QByteArray(",\"bundleID\":\"") + bundle + "\"";
    if (store)
        json += QByteArray(",\"appStoreURL\":\"https://apps.apple.com/app/") + id + "/id16" + QByteArray::number(qHash(QByteArray(id)) % 100000) + "\"";
    if (testflight)
        json += QByteArray(",\"testflightURL\":\"https://testflight.apple.com/join/") + id + "\"";
    json += QByteArray(",\"websiteURL\":\"https://www.vornel.com/") + id + "\"";
    json += QByteArray(",\"appStoreClickURL\":\"https://go.vornel.com/c/") + id + "?to=appstore\"";
    return json + "}";
}

} // namespace

int main(int argc, char **argv)
{
    // States run one after another through one window setup; anything a state changes
    // process-wide, such as the application font, is put back at the end of its pass.
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const PXScreenshotTool::Options shots(parser, QStringLiteral("list,sheet,placeholders,unavailable,empty,largetext,notice"));
    parser.process(application);
    const QDir out = shots.out(parser);
    const QSize size = shots.size(parser);

    QuorixFakeService fake;
    if (!fake.start()) {
        std::fprintf(stderr, "fake service: %s\n", qPrintable(fake.errorString()));
        return 1;
    }
    // Icon links are built on the fake service's own base URL, so the cache fetches them from
    // loopback.
    const QString base = fake.baseUrl().toString();
    const QList<QPair<QByteArray, QByteArray>> iconFiles{
        {"/icons/pexora.png", icon(QColor(55, 185, 255), QColor(42, 92, 255), 0)},
        {"/icons/fern.png", icon(QColor(62, 224, 161), QColor(20, 120, 110), 1)},
        {"/icons/ledger.png", icon(QColor(255, 154, 61), QColor(255, 77, 97), 2)},
    };
    // The four apps cover an icon and none, a bundle ID and none, and each mix of store and
    // TestFlight links; Parcel names no icon, so its card never waits on the cache.
    const QByteArray list = PromoTest::listOf({
        appJson(base, "pexora", "Pexora", "Finds hidden cameras on the network you are on, and tells you what each device is.",
                "\"macos\",\"ios\"", "/icons/pexora.png", "com.vornel.pexora", true, false),
        appJson(base, "fern", "Fern Notes", "Quiet notes that sync between your devices, with handwriting on iPad.",
                "\"visionos\",\"macos\",\"ios\",\"ipados\"", "/icons/fern.png", "com.vornel.fern", true, true),
        appJson(base, "ledger", "Ledger Lite", "Track what you spend in seconds. No account, no ads.",
                "\"ios\",\"watchos\"", "/icons/ledger.png", nullptr, false, true),
        appJson(base, "parcel", "Parcel", "Every delivery in one list, with a notice when it is at the door.",
                "\"macos\",\"tvos\"", nullptr, nullptr, true, false),
    });

    // The fake service's certificates are added so the cache's HTTPS fetches can verify it. The
    // cache is made once, outside the loop, so an icon decoded for one state can still be cached
    // in later ones after the fake is reset.
    AppIconCache::Config config;
    config.extraCaCertificates = fake.caCertificates();
    AppIconCache icons(config);
    PromoTest::TableLinkOpener opener;

    int failures = 0;
    for (const QString &state : shots.states(parser)) {
        // Each state starts from an empty fake, so the icon answers must be registered again
        // before the list is asked for.
        fake.reset();
        for (const auto &[path, bytes] : iconFiles)
            fake.answer("GET", path, PromoTest::file(bytes));
        QuorixFakeService::Answer answer = QuorixFakeService::json(200, list);
        // "placeholders" stalls the list so loading never ends; "unavailable" answers 500; "empty"
        // answers an empty list; every other state gets the four apps.
        if (state == QLatin1String("placeholders"))
            answer.stall = true;
        else if (state == QLatin1String("unavailable"))
            answer = QuorixFakeService::json(500, "{}");
        else if (state == QLatin1String("empty"))
            answer = QuorixFakeService::json(200, PromoTest::listOf({}));
        fake.answer("GET", PromoTest::appsPath, answer);

        const QFont standardFont = QApplication::font();
        if (state == QLatin1String("largetext")) {
            QFont large = standardFont;
            // The value is 1.6 × 10 × 96 / 72 = 21.33, rounded to a pixel size of 21.
            large.setPixelSize(qRound(1.6 * 10 * 96 / 72));
            QApplication::setFont(large);
        }
        // A new directory and model per state; they are destroyed when the pass ends.
        QTemporaryDir dir;
        PromoTest::Model m(fake, dir);
        // Declared after the model, so the window and its view are destroyed before the model they
        // use.
        QWidget window;
        window.resize(size);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *background = new PXBackground(PXTheme::accent, &window);
        outer->addWidget(background);
        auto *inner = new QVBoxLayout(background);
        inner->setContentsMargins(0, 0, 0, 0);
        auto *screen = new OurAppsView(m.model.get(), QStringLiteral("com.vornel.pexora"), AppPlatform::mac, background,
                                       &opener, &icons);
        inner->addWidget(screen);
        window.setWindowTitle(screen->windowTitle());
        window.show();
        // A window that is never exposed counts as a failure, but the screenshot is still
        // attempted.
        if (!QTest::qWaitForWindowExposed(&window))
            ++failures;
        // The list, then every icon it names (or its failure), then a moment for the last paint.
        for (int i = 0; i < 100 && m.model->isLoading() && !answer.stall; ++i)
            QTest::qWait(100);
        QTest::qWait(200);
        // True while some card's icon link is still being fetched by the cache.
        const auto iconsPending = [&] {
            for (OurAppRow *card : screen->cards()) {
                if (card->app().iconURL && icons.isLoading(card->app().iconURL->url()))
                    return true;
            }
            return false;
        };
        for (int i = 0; i < 100 && iconsPending(); ++i)
            QTest::qWait(100);
        QTest::qWait(500);

        // With no cards (the "empty" and "unavailable" states) there is nothing to press, so no
        // click is made.
        if (state == QLatin1String("notice") && !screen->cards().isEmpty()) {
            OurAppRow *card = screen->cards().first();
            PXButton *website = card->buttons().last();
            QTest::mouseClick(website, Qt::LeftButton, {}, website->rect().center());
            // Waits up to 5 s for the card to show its notice, then gives the paint a moment.
            for (int i = 0; i < 100 && !card->noticeText(); ++i)
                QTest::qWait(50);
            QTest::qWait(300);
        }

        QWidget *target = &window;
        QRCodeSheet *sheet = nullptr;
        if (state == QLatin1String("sheet")) {
            // Index 1 is Fern Notes, whose store and click links are both set, as the two
            // dereferences below need.
            const PromotedApp app = m.model->apps().value(1);
            // The click link is passed through OurApps::settingFrom with the same bundle ID the
            // view was given.
            sheet = new QRCodeSheet(ShownCode{app.name, OurAppDestination::appStore,
                                              OurApps::settingFrom(QStringLiteral("com.vornel.pexora"), *app.appStoreClickURL),
                                              *app.appStoreURL},
                                    &window);
            sheet->show();
            if (!QTest::qWaitForWindowExposed(sheet))
                ++failures;
            QTest::qWait(800);
            target = sheet;
        }
        // Either the whole window or, in the "sheet" state, the sheet alone.
        const QImage shot = PXScreenshotTool::shoot(*target);
        const QString path = out.filePath(QStringLiteral("ourapps-%1.png").arg(state));
        // A null image or a failed save is counted, and the loop goes on to the next state.
        if (shot.isNull() || !shot.save(path)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        // Deleting a null pointer does nothing, so states without a sheet pass through here too.
        delete sheet;
        QApplication::setFont(standardFont);
    }
    // Exits 1 if any state failed to show or to save, otherwise 0.
    return failures == 0 ? 0 : 1;
}
