/*
 * Builds a synthetic busy network of hosts, each seen by the neighbour table and by three other
 * discovery sources, and measures how long PXDeviceRecord::merge takes to fold that item list into
 * device records. scanOf makes the items once, before timing starts, and every benchmark iteration
 * merges the same list with the same timestamp. The benchmark runs at two network sizes and
 * reports the item count and the resulting record count as counters next to the time. main creates
 * a QCoreApplication before the benchmark library runs, so the Qt types used here have an
 * application object for the whole run.
 */
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXScannerArpItem.h"
#include "Pexora/engine/PXScannerBonjourItem.h"
#include "Pexora/engine/PXScannerOnvifItem.h"
#include "Pexora/engine/PXScannerRtspItem.h"
#include "Pexora/engine/PXScannerSSDPItem.h"
#include "Pexora/engine/PXScannerWebItem.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A busy network: every host is in the neighbour table and answers three more probes, so each
// record merges four items of mixed sources.
PXScannerItemList scanOf(int hosts)
{
    PXScannerItemList items;
    for (int h = 0; h < hosts; ++h) {
        const QString address = QStringLiteral("10.%1.%2.%3").arg(h / 65536).arg((h / 256) % 256).arg(h % 256);
        // The same three bytes of h, as two-digit hex, make the end of the MAC; h = 300 gives
        // 02:00:00:00:01:2C after toUpper.
        const QString mac = QStringLiteral("02:00:00:%1:%2:%3")
                                .arg((h >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg((h >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                .arg(h & 0xFF, 2, 16, QLatin1Char('0'))
                                .toUpper();
        items.append(std::make_shared<PXScannerArpItem>(PXArpService{address, mac, QStringLiteral("Acme Networks")}));

        // (h + k) % 6 rotates the extra sources from host to host, and cases 1 and 2 both make
        // SSDP items, so SSDP appears twice as often as each other source; h = 0 gets Bonjour,
        // SSDP, SSDP, and h = 3 gets web, RTSP, ONVIF. Each host therefore yields exactly four
        // items, 2000 for 500 hosts.
        for (int k = 0; k < 3; ++k) {
            switch ((h + k) % 6) {
            case 0: {
                auto service = std::make_shared<PXDiscoveryServiceInfo>(QStringLiteral("Camera %1").arg(h),
                                                                        QStringLiteral("_axis-video._tcp."),
                                                                        QStringLiteral("local."), 2);
                service->setResolved(QStringLiteral("cam%1.local.").arg(h), 80,
                                     {{QStringLiteral("model"), QStringLiteral("P%1").arg(h)}});
                service->addAddress(address);
                // A second, link-local IPv6 address built from h in hex, so the Bonjour service
                // carries both the IPv4 address and one other address for the same host.
                service->addAddress(QStringLiteral("fe80::%1%en0").arg(h, 0, 16));
                items.append(std::make_shared<PXScannerBonjourItem>(service));
                break;
            }
            case 1:
            case 2: {
                PXSSDPDevice d;
                // k is part of the id, so the two SSDP items a host can get in one round have
                // different ids.
                d.id = QStringLiteral("uuid:%1-%2::upnp:rootdevice").arg(h).arg(k);
                d.address = address;
                d.location = QUrl(QStringLiteral("http://%1:49152/desc.xml").arg(address));
                d.searchTarget = QStringLiteral("upnp:rootdevice");
                d.server = QStringLiteral("Linux/5.10 UPnP/1.0 Portable SDK/1.14");
                d.friendlyName = QStringLiteral("Device %1").arg(h);
                d.manufacturer = QStringLiteral("Acme");
                items.append(std::make_shared<PXScannerSSDPItem>(d));
                break;
            }
            case 3: {
                PXWebFingerprintResult r;
                r.response.url = QUrl(QStringLiteral("http://%1/").arg(address));
                r.response.statusCode = 200;
                r.response.headers.insert(QStringLiteral("server"), QStringLiteral("lighttpd"));
                r.title = QStringLiteral("Web Camera %1").arg(h);
                r.cameraTerms = {QStringLiteral("ip camera")};
                // The same fingerprint is given twice, so each web item holds a list of two
                // results.
                items.append(std::make_shared<PXScannerWebItem>(address, QList<PXWebFingerprintResult>{r, r}));
                break;
            }
            case 4:
                items.append(std::make_shared<PXScannerRtspItem>(PXRtspProbeResult{
                    address, 554, 200, {{QStringLiteral("server"), QStringLiteral("RTSP/1.0")}}, (h % 2) == 0, {}}));
                break;
            default: {
                PXOnvifProbeMatch m;
                m.address = QStringLiteral("urn:uuid:%1").arg(h);
                m.xaddrs = QList<QUrl>{QUrl(QStringLiteral("http://%1/onvif/device_service").arg(address))};
                m.types = {QStringLiteral("dn:NetworkVideoTransmitter")};
                m.manufacturer = QStringLiteral("Acme");
                m.model = QStringLiteral("M%1").arg(h);
                items.append(std::make_shared<PXScannerOnvifItem>(PXScannerOnvifItem::fromMatch(m)));
            }
            }
        }
    }
    return items;
}

void BM_MergeMixedScan(benchmark::State &state)
{
    // state.range(0) is the host count from the Arg calls below; the items are built here, outside
    // the timed loop, so only merge is measured.
    const PXScannerItemList items = scanOf(int(state.range(0)));
    // One timestamp is shared by every iteration, so each merge gets identical input.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qsizetype records = 0;
    for (auto _ : state) {
        const auto merged = PXDeviceRecord::merge(items, now);
        records = merged.size();
        // Passing the result's data to DoNotOptimize keeps the compiler from discarding the merge
        // as unused.
        benchmark::DoNotOptimize(merged.constData());
    }
    state.counters["items"] = double(items.size());
    state.counters["records"] = double(records);
}

} // namespace

// Registered with 500 hosts (2000 items) and 50 hosts (200 items), with times reported in
// milliseconds.
BENCHMARK(BM_MergeMixedScan)->Arg(500)->Arg(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
