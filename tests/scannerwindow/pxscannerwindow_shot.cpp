// Renders the scanner window filled by a scripted scan into a PNG: the screenshot tool of the
// scanner window. It never touches the network.
#include "PXScannerScene.h"

#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/PXScannerSummaryView.h"
#include "Pexora/ui/PXScannerView.h"
#include "Pexora/ui/PXScannerWindow.h"
#include "Pexora/ui/ScannerHost.h"
#include "Pexora/ui/ScannerRouter.h"
#ifdef PX_SHOT_WITH_DETAIL
#include "Pexora/detail/PXScannerDetailView.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

namespace {

// Spins the event loop for the full ms, at most 10ms per pass, so timers and queued scanner
// results get delivered while the window is on screen.
void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Checks done before each pass, so a condition that is already true returns at once. Returns false
// only after more than ms milliseconds have passed without done becoming true.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Prints each section title followed by its rows. A row with no assessment shows "-". The last
// line gives the three counts and the two flags.
void dump(const PXScannerViewModel &model)
{
    QTextStream out(stdout);
    for (const PXScannerSection &section : model.sections()) {
        out << "section " << PXScannerItemTypes::title(section.id) << "\n";
        for (const PXScannerRow &row : section.rows)
            out << "  " << row.id << " | " << row.name << " | " << row.description << " | "
                << row.assessment.value_or(QStringLiteral("-")) << " | " << row.symbol << "\n";
    }
    out << "counts " << model.camerasCount() << " " << model.unknownCount() << " " << model.otherCount()
        << " scanning " << model.isScanning() << " incomplete " << model.scanIncomplete() << "\n";
}

} // namespace

// Parses the options and builds a scanner over the scripted network. It then shows either the host
// window or the alternative view, waits as the scene requires, optionally opens a camera or the
// summary, and saves a grab of the window. It exits with 1 if the scan does not finish in time or
// the image cannot be written.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Where the PNG goes."), QStringLiteral("path"),
                      QStringLiteral("/tmp/scanner.png")});
    parser.addOption({QStringLiteral("scene"),
                      QStringLiteral("selected (default), summary, placeholder, scanning, incomplete, alternative, alternative-summary"),
                      QStringLiteral("scene"), QStringLiteral("selected")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size, WxH."), QStringLiteral("size"),
                      QStringLiteral("1280x800")});
    parser.addOption({QStringLiteral("dump"), QStringLiteral("Print the rows of the scan.")});
    parser.process(app);

    const QString scene = parser.value(QStringLiteral("scene"));
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    // "WxH" is split on 'x'. A missing or non-numeric part becomes 0, because value() returns an
    // empty string and toInt() gives 0 for it.
    const QSize windowSize(size.value(0).toInt(), size.value(1).toInt());

    auto probes = std::make_shared<PXScriptedScanProbes>(PXScannerScene::script());
    // Only the incomplete scene changes the script: it turns off Bonjour and the default route
    // before the scanner is created.
    if (scene == QLatin1String("incomplete")) {
        auto s = probes->script();
        s.bonjourCanRun = false;
        s.hasDefaultRoute = false;
        probes->setScript(s);
    }
    // The live scenes get a 20-second observation window, so the scan is still running when the
    // image is grabbed. The other scenes use 1200ms, so the scan ends well inside the 15-second
    // wait below.
    const bool live = scene == QLatin1String("scanning") || scene == QLatin1String("placeholder");
    PXScanner::Handle scanner = PXScanner::create(
        probes, PXScannerScene::config(live ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(1200)));

    QWidget *window = nullptr;
    PXScannerViewModel *model = nullptr;
    std::unique_ptr<ScannerHost> host;
    std::unique_ptr<ScannerRouter> router;
    std::unique_ptr<PXScannerView> alternative;
    PXScannerLinks links{QUrl(QStringLiteral("https://apps.example.com/pexora")),
                         QUrl(QStringLiteral("https://www.example.com/apps/pexora")),
                         QUrl(QStringLiteral("mailto:support@example.com?subject=Pexora%20Support%20Inquiry"))};
    // Alternative scenes use a PXScannerView with its own router, and all other scenes use a
    // ScannerHost. In either case model points into the view model of the widget being shown, and
    // the unique_ptrs keep everything alive until main returns.
    if (scene.startsWith(QLatin1String("alternative"))) {
        router = std::make_unique<ScannerRouter>();
        alternative = std::make_unique<PXScannerView>(*scanner, *router);
        alternative->setLinks(links);
        window = alternative.get();
        model = &alternative->viewModel();
    } else {
        host = std::make_unique<ScannerHost>(*scanner);
        host->setLinks(links);
#ifdef PX_SHOT_WITH_DETAIL
        host->setDetailViewFactory(
            [](const PXScannerItemPtr &item, PXScannerDelegate *delegate, QWidget *parent) {
                return new PXScannerDetailView(item, delegate, parent);
            },
            [](QWidget *view, const PXScannerItemPtr &item) { static_cast<PXScannerDetailView *>(view)->setItem(item); });
#endif
        window = host.get();
        model = &host->scannerWindow()->viewModel();
    }
    window->setWindowTitle(QStringLiteral("Pexora"));
    window->resize(windowSize);
    window->show();

    // The placeholder scene is grabbed after only 90ms. The scanning scene waits for a first
    // camera and then 400ms more. Every other scene waits until scanning stops.
    if (scene == QLatin1String("placeholder")) {
        wait(90);
    } else if (scene == QLatin1String("scanning")) {
        waitFor([&] { return model->camerasCount() > 0; }, 5000);
        wait(400);
    } else {
        if (!waitFor([&] { return !model->isScanning(); }, 15000)) {
            qCritical("the scripted scan did not finish");
            return 1;
        }
        wait(300);
    }
    if (parser.isSet(QStringLiteral("dump")))
        dump(*model);

    // Picks the first confirmed-camera row in section order; the isEmpty check keeps the first
    // match. Only non-alternative scenes reach this branch, so host is set here.
    if (scene == QLatin1String("selected")) {
        QString target;
        for (const PXScannerSection &section : model->sections())
            for (const PXScannerRow &row : section.rows)
                if (target.isEmpty() && row.classification == PXDeviceClassification::confirmedCamera)
                    target = row.id;
        if (!target.isEmpty())
            host->router().open(model->item(target), target);
    } else if (scene == QLatin1String("alternative-summary")) {
        alternative->showSummary();
    }
    // Gives an opened camera, the summary or the final rows time to render. The placeholder scene
    // skips this so that it is grabbed while still showing the placeholder.
    if (scene != QLatin1String("placeholder"))
        wait(1200);

    // The image format is chosen from the suffix of the --out path, PNG by default.
    const QImage image = window->grab().toImage();
    if (!image.save(parser.value(QStringLiteral("out")))) {
        qCritical("could not write the image");
        return 1;
    }
    return 0;
}
