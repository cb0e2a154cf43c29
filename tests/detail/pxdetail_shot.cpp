// The detail screen of a camera, with fakes standing in for the network, as a window:
// `pxdetail_shot [--screenshot FILE] [--size WxH] [--full] [--scroll Y] [--loading]
// [--extended] [--quit-after SECONDS]`. --full renders the whole column in one image.
#include "Pexora/detail/PXScannerDetailView.h"

#include "PXDetailScenes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

// Builds the detail view over fakes. With --screenshot it saves an image and quits with exit code
// 0 if the file was written and 1 otherwise. Without it, the window stays open until it is closed
// or --quit-after fires.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pxdetail_shot"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Save a screenshot and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                                        QStringLiteral("900x880"));
    const QCommandLineOption fullOption(QStringLiteral("full"), QStringLiteral("Render the whole column."));
    const QCommandLineOption scrollOption(QStringLiteral("scroll"), QStringLiteral("Scroll down by Y."), QStringLiteral("y"),
                                          QStringLiteral("0"));
    const QCommandLineOption loadingOption(QStringLiteral("loading"), QStringLiteral("Shoot while everything loads."));
    const QCommandLineOption extendedOption(QStringLiteral("extended"), QStringLiteral("Run the extended scan first."));
    const QCommandLineOption oddOption(QStringLiteral("odd"), QStringLiteral("A device with long, awkward texts."));
    const QCommandLineOption quitOption(QStringLiteral("quit-after"), QStringLiteral("Quit after this many seconds."),
                                        QStringLiteral("seconds"));
    parser.addOptions({shotOption, sizeOption, fullOption, scrollOption, loadingOption, extendedOption, oddOption, quitOption});
    parser.process(app);

    // The view keeps a pointer to the delegate. Both live on main's stack, and the delegate is
    // declared first, so it is destroyed after the view.
    PXFakeScannerDelegate delegate;
    PXDetailScenes::addCameraServices(delegate);
    PXScannerDetailModel::Config config = PXDetailScenes::cameraConfig();
    if (parser.isSet(loadingOption)) {
        delegate.delayByAddress.insert(QStringLiteral("192.168.1.20"), 600000);
        config.ports.probe = PXDetailScenes::fakeProbe({80}, 600000);
        config.loader = PXDetailScenes::fakeLoader(600000);
    }

    // --odd uses an SSDP item instead of the camera record. It has a very long name with
    // direction-control characters, three addresses with the link-local IPv6 one first, a long
    // vendor and a possible-camera verdict scored 41. Otherwise the camera record is used, with a
    // time 83 seconds before now.
    const PXScannerItemPtr item =
        parser.isSet(oddOption)
            ? PXScannerItemPtr(detailItem(QStringLiteral("ssdp:uuid:0d1e"), PXScannerItemType::ssdp)
                                   .name(QString::fromUtf16(u"Living Room Pan-Tilt Wireless Security Camera with Night "
                                                           u"Vision ‮exe.gpj‬ (Firmware 5.7.3 build 220419)"))
                                   .addrs({QStringLiteral("fe80::3eef:8cff:fe12:9a41"), QStringLiteral("192.168.1.20"),
                                           QStringLiteral("fd00:1234:5678:9abc:3eef:8cff:fe12:9a41")})
                                   .vendor(QStringLiteral("Hangzhou Lumeo Vision Digital Technology Company Limited"))
                                   .verdict(PXDeviceClassification::possibleCamera, 41))
            : PXDetailScenes::cameraRecord(QDateTime::currentDateTime().addSecs(-83));
    PXScannerDetailView view(item, &delegate, config);
    view.setWindowTitle(view.title());
    // "900x880" splits into exactly two parts. Anything with no 'x' or with more than one keeps
    // the widget's own size, and a non-numeric part becomes 0 through toInt.
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (size.size() == 2)
        view.resize(size[0].toInt(), size[1].toInt());
    view.show();
    if (parser.isSet(extendedOption)) {
        // The scan starts once the model shows the extended-scan button. hasRunExtendedPortScan
        // stops a second run if the button is shown again later.
        QObject::connect(view.model(), &PXScannerDetailModel::extendedScanButtonChanged, &view, [&view](bool shown) {
            if (shown && !view.model()->ports()->hasRunExtendedPortScan())
                view.model()->runExtendedScan();
        });
    }

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        const bool full = parser.isSet(fullOption);
        const int scroll = parser.value(scrollOption).toInt();
        // Let the fakes answer and the layout settle.
        QTimer::singleShot(1200, &view, [&view, file, full, scroll] {
            // --full sets the window height to the height the scroll content wants at the current
            // width, so the whole column fits in one window. The scroll value is applied after
            // this resize.
            if (full) {
                const int height = view.scrollArea()->widget()->heightForWidth(view.width());
                view.resize(view.width(), height);
            }
            view.scrollArea()->verticalScrollBar()->setValue(scroll);
            // A further 300 ms lets the resize and scroll repaint before the image is taken.
            QTimer::singleShot(300, &view, [&view, file] {
                QImage shot;
                // The screen is grabbed only on a real platform and only when the window fits the
                // screen's height. With the offscreen platform, a window taller than the screen,
                // or a null grab, the widget renders itself through grab() instead.
                if (QGuiApplication::platformName() != QLatin1String("offscreen") && view.windowHandle()
                    && view.height() <= view.windowHandle()->screen()->size().height())
                    shot = view.windowHandle()->screen()->grabWindow(view.winId()).toImage();
                if (shot.isNull())
                    shot = view.grab().toImage();
                QCoreApplication::exit(shot.save(file) ? 0 : 1);
            });
        });
    }
    // Seconds may be fractional: 2.5 becomes 2500 ms. A non-numeric value gives 0, so the app
    // quits on the first turn of the event loop.
    if (parser.isSet(quitOption))
        QTimer::singleShot(int(parser.value(quitOption).toDouble() * 1000), &app, &QCoreApplication::quit);
    return app.exec();
}
