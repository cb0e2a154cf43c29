// The design gallery as a window: `pxgallery [--scene all|radar|tick] [--screenshot FILE]
// [--quit-after SECONDS] [--size WxH]`.
#include "PXGallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pxgallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sceneOption(QStringLiteral("scene"), QStringLiteral("all, radar or tick"), QStringLiteral("scene"),
                                         QStringLiteral("all"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Save a screenshot and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption quitOption(QStringLiteral("quit-after"), QStringLiteral("Quit after this many seconds."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                                        QStringLiteral("1400x1000"));
    parser.addOptions({sceneOption, shotOption, quitOption, sizeOption});
    parser.process(app);

    const QString sceneName = parser.value(sceneOption);
    // Any scene name other than "radar" or "tick" falls back to the whole gallery without an
    // error, so "--scene foo" shows everything.
    const auto scene = sceneName == QLatin1String("radar") ? PXGallery::Scene::radar
        : sceneName == QLatin1String("tick")               ? PXGallery::Scene::tick
                                                           : PXGallery::Scene::all;
    PXGallery gallery(scene);
    // "1400x1000" splits into two parts and resizes the window. Anything that does not split into
    // exactly two parts, such as "1400" or "1x2x3", keeps the widget's own size, and a part that
    // is not a number becomes 0.
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (size.size() == 2)
        gallery.resize(size[0].toInt(), size[1].toInt());
    gallery.show();

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        // Let the first frames land (layout, caches, a little of the sweep) before shooting.
        QTimer::singleShot(900, &gallery, [&gallery, file] {
            QImage shot;
            // The offscreen platform has no screen to grab from, so it goes straight to the
            // widget's own rendering. A screen grab that comes back empty takes the same fallback.
            if (QGuiApplication::platformName() != QLatin1String("offscreen") && gallery.windowHandle())
                shot = gallery.windowHandle()->screen()->grabWindow(gallery.winId()).toImage();
            if (shot.isNull())
                shot = gallery.grab().toImage();
            const bool ok = shot.save(file);
            // A failed save exits with status 1, so a script can tell that no screenshot was
            // written.
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    if (parser.isSet(quitOption))
        QTimer::singleShot(int(parser.value(quitOption).toDouble() * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}
