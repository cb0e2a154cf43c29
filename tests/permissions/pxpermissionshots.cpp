// The permission screen in its states, saved as screenshots:
// `pxpermissionshots --out DIR [--size WxH] [--state required,requesting,denied,allowed,camera,transition]`.
// It shows the real screen over scripted items, so no network is touched.
#include "Pexora/app/PXPermissionView.h"
#include "PXScriptedItem.h"

#include "PXScreenshotTool.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWindow>

using Kind = PXPermission::PXPermissionKind;
using Status = PXPermission::PXPermissionStatus;

// Each requested state gets a fresh view over new scripted items, is driven into that state, and
// is saved as permission-<state>.png in the output directory; the exit code is 1 if any save
// failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pxpermissionshots"));

    QCommandLineParser parser;
    // These are the default states; "transition" is handled below but is not among them, so it is
    // shot only when named in --state.
    const PXScreenshotTool::Options shots(parser, QStringLiteral("required,requesting,denied,allowed,camera"));
    parser.process(app);

    const QDir out = shots.out(parser);
    const QSize windowSize = shots.size(parser);

    int failures = 0;
    for (const QString &state : shots.states(parser)) {
        // New items for every state, so no status set for one screenshot carries into the next.
        auto network = std::make_shared<PXScriptedItem>(Kind::network1, Status::notDetermined);
        PXPermission::Items items{network};
        std::shared_ptr<PXScriptedItem> camera;
        if (state == QLatin1String("camera")) {
            // In the camera state, the network row already shows authorized and the camera row
            // shows not supported.
            camera = std::make_shared<PXScriptedItem>(Kind::camera, Status::notSupported);
            items.push_back(camera);
            network->set(Status::authorized);
        }
        PXPermissionView view(items, [](Kind) {});
        view.setWindowTitle(QStringLiteral("Pexora"));
        view.resize(windowSize);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        // Gives the first layout time to appear before the state is changed, so the change itself
        // is what the wait below settles or catches.
        QTest::qWait(300);

        // "requesting" presses the first row's primary action; the scripted item never finishes a
        // request by itself, so the row stays mid-request.
        if (state == QLatin1String("requesting"))
            view.rows().first()->primaryAction();
        else if (state == QLatin1String("denied"))
            network->set(Status::denied);
        else if (state == QLatin1String("allowed") || state == QLatin1String("transition"))
            network->set(Status::authorized);
        // Let every transition settle, or catch one halfway.
        QTest::qWait(state == QLatin1String("transition") ? 90 : 1200);

        const QString file = out.filePath(QStringLiteral("permission-%1.png").arg(state));
        // A failed save is counted, not fatal, so the remaining states are still shot.
        if (!PXScreenshotTool::shoot(view).save(file)) {
            qWarning("could not save %s", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
