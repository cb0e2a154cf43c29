// The detail screen's work, headless, with fakes for the network: what starts when, in which
// order, what a newer value of the item restarts, the extended scan's button, the web checks'
// fetch order, and going away in the middle of everything.
#include "Pexora/detail/PXScannerDetailModel.h"
#include "Pexora/detail/ServiceListModel.h"

#include "PXDetailScenes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString camera = QStringLiteral("192.168.1.20");

// Every request the screen makes, in order, with a clock.
struct Journal {
    QElapsedTimer clock;
    QStringList events;
    QList<int> probed;
    QList<QUrl> loaded;
    int inFlight = 0;
    Journal() { clock.start(); }
};

PXScannerDetailModel::Config journalled(const std::shared_ptr<Journal> &journal, QSet<int> open = {80, 554},
                                        int probeDelayMs = 10, int loadDelayMs = 10)
{
    PXScannerDetailModel::Config config;
    config.ports.budget = PXDetailScenes::readyBudget(10);
    const PXPortScan::Probe probe = PXDetailScenes::fakeProbe(open, probeDelayMs);
    config.ports.probe = [journal, probe](const QString &host, quint16 port, std::chrono::milliseconds timeout,
                                          QObject *context, PXPortScanner::Completion completion) {
        if (journal->probed.isEmpty() || journal->events.back() != QLatin1String("probe ") + host)
            journal->events.append(QLatin1String("probe ") + host);
        journal->probed.append(port);
        ++journal->inFlight;
        return probe(host, port, timeout, context, [journal, completion](bool open) {
            --journal->inFlight;
            completion(open);
        });
    };
    const WebDetailsModel::Loader loader = PXDetailScenes::fakeLoader(loadDelayMs);
    config.loader = [journal, loader](const DataLoader::Request &request, qint64 maxBytes, double timeout,
                                      QObject *context, DataLoader::Completion completion) {
        journal->events.append(QLatin1String("load ") + request.url.toString());
        journal->loaded.append(request.url);
        loader(request, maxBytes, timeout, context, std::move(completion));
    };
    return config;
}

bool waitPortsIdle(PXScannerDetailModel &model, int timeoutMs = 5000)
{
    if (!model.ports()->isLoading())
        return true;
    QSignalSpy idle(model.ports(), &PXPortScan::loadingChanged);
    return idle.wait(timeoutMs) && !model.ports()->isLoading();
}

} // namespace

class tst_PXScannerDetailModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshModelStartsNothing()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXScannerDetailModel model(detailItem(QStringLiteral("a")).addrs({camera}), &delegate, journalled(journal));
        QTest::qWait(50);
        QVERIFY(journal->events.isEmpty());
        QVERIFY(delegate.askedServices.isEmpty());
        QVERIFY(model.services()->isLoading());
        QVERIFY(model.services()->services().isEmpty());
        QVERIFY(model.ports()->isLoading());
        QCOMPARE(model.ports()->portsChecked(), 0.0);
        QVERIFY(!model.ports()->hasRunExtendedPortScan());
        QVERIFY(!model.model80()->isLoading());
        QVERIFY(!model.model80()->result());
        QVERIFY(!model.showsExtendedScanButton());
    }

    void servicesThenQuickProbeWithWebAlongside()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXDetailScenes::addCameraServices(delegate);
        delegate.delayByAddress.insert(camera, 150);
        PXScannerDetailModel model(detailItem(QStringLiteral("a")).addrs({camera, QStringLiteral("fd00::1c:20")}),
                                   &delegate, journalled(journal));
        QSignalSpy services(model.services(), &ServiceListModel::changed);
        model.start();
        QCOMPARE(delegate.askedServices, (QStringList{camera, QStringLiteral("fd00::1c:20")}));
        QVERIFY(waitPortsIdle(model));

        // The web checks started at once; the probe only after the services were in.
        QCOMPARE(journal->events, (QStringList{QStringLiteral("load http://192.168.1.20"),
                                               QStringLiteral("load https://192.168.1.20"),
                                               QStringLiteral("probe 192.168.1.20")}));
        QCOMPARE(services.count(), 1);
        QCOMPARE(model.services()->services().size(), 3);
        QVERIFY(!model.services()->isLoading());
        QCOMPARE(journal->probed, PXPortScan::quickProbePorts());
        QCOMPARE(model.ports()->openPorts().size(), 2);
        QCOMPARE(model.ports()->openPorts().at(1).port, 554);
        QVERIFY(model.showsExtendedScanButton());
        QVERIFY(!model.model80()->isLoading());
        QCOMPARE(model.model80()->result()->statusCode, 200);
        QCOMPARE(model.model443()->result()->statusCode, 401);

        // start() again (shown again) does not repeat anything.
        const int events = int(journal->events.size());
        model.start();
        QTest::qWait(50);
        QCOMPARE(journal->events.size(), events);
    }

    void itemWithoutAddress()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXScannerDetailModel model(detailItem(QStringLiteral("a")), &delegate, journalled(journal));
        model.start();
        // Services and ports end at once; the web checks ask for the scheme alone and are refused.
        QVERIFY(!model.services()->isLoading());
        QVERIFY(!model.ports()->isLoading());
        QVERIFY(model.ports()->openPorts().isEmpty());
        QCOMPARE(journal->loaded, (QList<QUrl>{QUrl(QStringLiteral("http://")), QUrl(QStringLiteral("https://"))}));
        QVERIFY(!model.showsExtendedScanButton());
        QTRY_VERIFY(!model.model80()->isLoading());
        QVERIFY(!model.model80()->result());
        QVERIFY(journal->probed.isEmpty());
    }

    void gainingAnAddressProbesIt()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXDetailScenes::addCameraServices(delegate);
        PXScannerDetailModel model(detailItem(QStringLiteral("a")), &delegate, journalled(journal));
        QSignalSpy button(&model, &PXScannerDetailModel::extendedScanButtonChanged);
        model.start();
        QTRY_VERIFY(!model.model80()->isLoading());

        model.setItem(detailItem(QStringLiteral("a")).addrs({camera}));
        QVERIFY(model.ports()->isLoading()); // the quick probe is on its way
        QVERIFY(!model.showsExtendedScanButton());
        QVERIFY(waitPortsIdle(model));
        QCOMPARE(journal->probed, PXPortScan::quickProbePorts());
        QCOMPARE(model.ports()->openPorts().size(), 2);
        QCOMPARE(model.services()->services().size(), 3);
        QVERIFY(journal->loaded.contains(QUrl(QStringLiteral("http://192.168.1.20"))));
        QVERIFY(journal->loaded.contains(QUrl(QStringLiteral("https://192.168.1.20"))));
        QVERIFY(model.showsExtendedScanButton());

        // A newer value at the same address restarts nothing.
        const qsizetype probes = journal->probed.size(), loads = journal->loaded.size();
        model.setItem(detailItem(QStringLiteral("a")).addrs({camera}).name(QStringLiteral("Renamed")));
        QTest::qWait(100);
        QCOMPARE(journal->probed.size(), probes);
        QCOMPARE(journal->loaded.size(), loads);
        QCOMPARE(model.item()->name(), QStringLiteral("Renamed"));

        // Another item's value is refused.
        model.setItem(detailItem(QStringLiteral("b")).addrs({QStringLiteral("10.0.0.1")}));
        QCOMPARE(model.item()->id(), QStringLiteral("a"));
    }

    void newAddressReplacesPortsOfTheOld()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXScannerDetailModel model(detailItem(QStringLiteral("a")).addrs({camera}), &delegate, journalled(journal));
        model.start();
        QVERIFY(waitPortsIdle(model));
        model.runExtendedScan();
        QVERIFY(waitPortsIdle(model, 10000));
        QVERIFY(model.ports()->hasRunExtendedPortScan());
        QVERIFY(!model.showsExtendedScanButton());

        model.setItem(detailItem(QStringLiteral("a")).addrs({QStringLiteral("192.168.1.21")}));
        QVERIFY(!model.ports()->hasRunExtendedPortScan());
        QVERIFY(waitPortsIdle(model));
        QCOMPARE(journal->events.back(), QStringLiteral("probe 192.168.1.21"));
        QVERIFY(model.showsExtendedScanButton());
        QCOMPARE(model.model80()->didLoadFor(), QUrl(QStringLiteral("http://192.168.1.21")));
    }

    void extendedScanButton()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXScannerDetailModel model(detailItem(QStringLiteral("a")).addrs({camera}), &delegate,
                                   journalled(journal, {80, 3306}, 4));
        model.start();
        QVERIFY(!model.showsExtendedScanButton());
        QVERIFY(waitPortsIdle(model));
        QVERIFY(model.showsExtendedScanButton());

        // Hidden while it runs; shown again after a cancelled one.
        model.runExtendedScan();
        QVERIFY(!model.showsExtendedScanButton());
        QTest::qWait(100);
        model.ports()->cancelExtendedScan();
        QVERIFY(model.showsExtendedScanButton());
        QCOMPARE(model.ports()->openPorts().size(), 1);

        // Pressed again: a new scan; when it ends the button is gone for good.
        journal->probed.clear();
        model.runExtendedScan();
        QVERIFY(waitPortsIdle(model, 10000));
        QCOMPARE(journal->probed.size(), 1789);
        QVERIFY(model.ports()->hasRunExtendedPortScan());
        QVERIFY(!model.showsExtendedScanButton());
        QCOMPARE(model.ports()->openPorts().size(), 2);
        QCOMPARE(model.ports()->openPorts().at(1).port, 3306);
        QCOMPARE(model.ports()->openPorts().at(1).name, KnownPortIndex::shared().name(3306));
    }

    void stopCancelsTheScans()
    {
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        PXScannerDetailModel model(detailItem(QStringLiteral("a")).addrs({camera}), &delegate,
                                   journalled(journal, {80}, 2000));
        model.start();
        QTRY_COMPARE(journal->inFlight, 10);
        model.stop();
        QVERIFY(!model.ports()->isLoading());
        QVERIFY(model.ports()->openPorts().isEmpty());
        QTest::qWait(50);
        QCOMPARE(journal->probed.size(), 10);
    }

    void goneInTheMiddle()
    {
        // Services, probes and fetches all outstanding when the model goes: none of them calls back.
        auto journal = std::make_shared<Journal>();
        PXFakeScannerDelegate delegate;
        delegate.delayByAddress.insert(camera, 100);
        auto model = std::make_unique<PXScannerDetailModel>(detailItem(QStringLiteral("a")).addrs({camera}), &delegate,
                                                            journalled(journal, {80}, 200, 300));
        model->start();
        QTest::qWait(150);
        QCOMPARE(journal->inFlight, 10);
        model.reset();
        QTest::qWait(500);
        QCOMPARE(journal->inFlight, 10); // their completions never ran
    }

    void onlyTheCurrentFetchEndsTheLoading()
    {
        // Completions under the test's control: the superseded fetch answers first, then the
        // current one.
        QList<std::pair<QUrl, DataLoader::Completion>> pending;
        WebDetailsModel model([&pending](const DataLoader::Request &request, qint64, double, QObject *,
                                         DataLoader::Completion completion) {
            pending.append({request.url, std::move(completion)});
        });
        QSignalSpy loading(&model, &WebDetailsModel::loadingChanged);
        model.load(QUrl(QStringLiteral("http://10.0.0.1")));
        model.load(QUrl(QStringLiteral("http://10.0.0.1"))); // the same URL: nothing new
        QCOMPARE(pending.size(), 1);
        model.load(QUrl(QStringLiteral("http://10.0.0.2")));
        QCOMPARE(pending.size(), 2);

        DataLoader::Result failure;
        failure.errorDescription = QStringLiteral("Connection refused");
        pending[0].second(failure);
        QVERIFY(model.isLoading());
        QVERIFY(!model.result());

        pending[1].second(PXDetailScenes::cameraPage(QUrl(QStringLiteral("http://10.0.0.2"))));
        QVERIFY(!model.isLoading());
        QCOMPARE(model.result()->statusCode, 200);
        QCOMPARE(loading.count(), 2);
        QCOMPARE(model.didLoadFor(), QUrl(QStringLiteral("http://10.0.0.2")));

        // The earlier result stays while a newer URL loads, and a refusal publishes nothing.
        model.load(QUrl(QStringLiteral("http://10.0.0.3")));
        QVERIFY(model.isLoading());
        QCOMPARE(model.result()->statusCode, 200);
        pending[2].second(std::nullopt);
        QVERIFY(!model.isLoading());
        QCOMPARE(model.result()->statusCode, 200);

        model.load(std::nullopt);
        QCOMPARE(pending.size(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_PXScannerDetailModel)
#include "tst_PXScannerDetailModel.moc"
