// How long the device list takes to follow a snapshot: the first one of a network of N devices,
// and then one in which a single device changed. Runs offscreen; touches no network.
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScannerRow.h"
#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/engine/PXScriptedScanProbes.h"
#include "Pexora/ui/PXScannerDeviceList.h"
#include "Pexora/ui/ScannerRouter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QTextStream>

namespace {

class Item final : public PXScannerItem
{
public:
    Item(int n, int confidence) : m_id(QStringLiteral("network:10.0.%1.%2").arg(n / 250).arg(n % 250 + 1)), m_confidence(confidence) {}
    QString id() const override { return m_id; }
    QString name() const override { return m_id.mid(8); }
    QString desc() const override { return QString(); }
    PXScannerItemType type() const override { return PXScannerItemType::device; }
    std::optional<QString> addr() const override { return name(); }
    QStringList addrs() const override { return {name()}; }
    PXDeviceClassification classification() const override
    {
        return m_confidence > 0 ? PXDeviceClassification::possibleCamera : PXDeviceClassification::other;
    }
    int confidence() const override { return m_confidence; }
    QList<PXDeviceEvidence> evidence() const override { return {}; }

private:
    QString m_id;
    int m_confidence;
};

// Builds one snapshot with a single device section of count rows; only the row at index changed
// gets confidence 60, so -1 means no row stands out. Each row and its itemsByID entry use the same
// id.
PXScannerPresentation snapshot(const QUuid &scan, int count, int changed)
{
    PXScannerPresentation p;
    p.scanID = scan;
    PXScannerSection section{PXScannerItemType::device, {}};
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<Item>(i, i == changed ? 60 : 0);
        section.rows.append(PXScannerRow(*item));
        p.itemsByID.insert(item->id(), item);
    }
    p.sections = {section};
    // The device status stays scanning, so every snapshot looks like one taken during a scan.
    p.statusByType.insert(PXScannerItemType::device, PXScanStatus::scanning(0, 0));
    return p;
}

// Returns milliseconds covering the model update, the queued events it causes, the layout pass and
// one paint, so the figure includes the list's whole reaction and not only the call.
double settle(PXScannerDeviceList &list, const std::function<void()> &apply)
{
    QElapsedTimer t;
    t.start();
    apply();
    QApplication::processEvents();
    list.widget()->layout()->activate();
    list.grab(); // one full paint of what is visible
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen there; the list
    // then renders with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "devices  first snapshot (ms)  one device changed (ms)\n";
    // Each size gets a fresh scanner, model and list, so rows left from a smaller run do not
    // affect the next one.
    for (int count : {50, 200, 1000}) {
        auto scanner = PXScanner::create(std::make_shared<PXScriptedScanProbes>());
        PXScannerViewModel model(*scanner);
        ScannerRouter router;
        PXScannerDeviceList list(model, &router, {});
        list.resize(380, 800);
        list.show();
        // Every snapshot below carries this same scan id as the one the model was reset for.
        const QUuid scan = QUuid::createUuid();
        model.resetForNewScan(scan);
        const double first = settle(list, [&] { model.receive(snapshot(scan, count, -1)); });
        double changed = 0;
        const int rounds = 10;
        // In round r, device r rises to 60 and device r-1 falls back to 0, so after the first
        // round each snapshot differs from the last in two rows.
        for (int r = 0; r < rounds; ++r)
            changed += settle(list, [&] { model.receive(snapshot(scan, count, r)); });
        // The second column is the single first snapshot; the third is the mean over the ten
        // change rounds.
        out << qSetFieldWidth(7) << count << qSetFieldWidth(0) << "  " << qSetFieldWidth(19) << first << qSetFieldWidth(0)
            << "  " << qSetFieldWidth(23) << changed / rounds << qSetFieldWidth(0) << "\n";
    }
    return 0;
}
