#include "QuorixDevice/NetworkConnectivity.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the test sees of one fake monitor; it outlives the monitor, so the test can deliver an
// update that was already on its way when the monitor was cancelled or destroyed.
struct FakeMonitorState {
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};

    void setHandler(std::function<void(bool)> handler)
    {
        const std::lock_guard lock(mutex);
        onUpdate = std::move(handler);
    }
    // Calls the handler the monitor was started with, if any, as the monitor's thread would.
    void deliver(bool usable)
    {
        std::function<void(bool)> handler;
        {
            const std::lock_guard lock(mutex);
            handler = onUpdate;
        }
        if (handler)
            handler(usable);
    }

private:
    std::mutex mutex;
    std::function<void(bool)> onUpdate;
};

class FakePathMonitor final : public PathMonitor
{
public:
    explicit FakePathMonitor(std::shared_ptr<FakeMonitorState> state) : m_state(std::move(state)) {}
    ~FakePathMonitor() override { m_state->cancelled = true; }
    void start(std::function<void(bool)> onUpdate) override
    {
        if (m_state->cancelled)
            return;
        m_state->started = true;
        m_state->setHandler(std::move(onUpdate));
    }
    void cancel() override { m_state->cancelled = true; }

private:
    std::shared_ptr<FakeMonitorState> m_state;
};

struct Harness {
    std::vector<std::shared_ptr<FakeMonitorState>> monitors;
    QList<bool> reports;
    std::unique_ptr<NetworkConnectivity> connectivity = std::make_unique<NetworkConnectivity>([this] {
        monitors.push_back(std::make_shared<FakeMonitorState>());
        return std::make_unique<FakePathMonitor>(monitors.back());
    });

    void start()
    {
        connectivity->start([this](bool online) { reports.append(online); });
    }
    void deliver(size_t monitor, bool usable) { monitors.at(monitor)->deliver(usable); }
};

} // namespace

class tst_NetworkConnectivity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstAnswer_data();
    void firstAnswer();
    void repeatsAreReportedOnce();
    void restartIgnoresTheEarlierMonitor();
    void stopKeepsTheAnswer();
    void destructionCancels();
    void answersFromAnotherThread();
};

void tst_NetworkConnectivity::firstAnswer_data()
{
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QList<bool>>("reports");
    QTest::newRow("usable network") << true << QList<bool>{true};
    // Offline is where it starts, so a first "no" changes nothing.
    QTest::newRow("no usable network") << false << QList<bool>{};
}

void tst_NetworkConnectivity::firstAnswer()
{
    QFETCH(bool, usable);
    QFETCH(QList<bool>, reports);
    Harness h;
    QVERIFY(!h.connectivity->isOnline());
    QVERIFY(h.monitors.empty());

    h.start();
    QCOMPARE(h.monitors.size(), size_t(1));
    QVERIFY(h.monitors[0]->started);
    h.deliver(0, usable);

    QCOMPARE(h.reports, reports);
    QCOMPARE(h.connectivity->isOnline(), usable);
}

void tst_NetworkConnectivity::repeatsAreReportedOnce()
{
    Harness h;
    h.start();
    for (const bool usable : {true, true, false, false, false, true, true})
        h.deliver(0, usable);
    QCOMPARE(h.reports, (QList<bool>{true, false, true}));
}

void tst_NetworkConnectivity::restartIgnoresTheEarlierMonitor()
{
    Harness h;
    h.start();
    h.deliver(0, true);
    h.start();
    QVERIFY(h.monitors[0]->cancelled);
    QVERIFY(h.monitors[1]->started);

    // A late update of the first monitor is dropped even though it carries a change.
    h.deliver(0, false);
    QCOMPARE(h.reports, QList<bool>{true});
    QVERIFY(h.connectivity->isOnline());
    // The new monitor's first answer equals the kept one: nothing to report.
    h.deliver(1, true);
    QCOMPARE(h.reports, QList<bool>{true});
    h.deliver(1, false);
    QCOMPARE(h.reports, (QList<bool>{true, false}));
}

void tst_NetworkConnectivity::stopKeepsTheAnswer()
{
    Harness h;
    h.start();
    h.deliver(0, true);
    h.connectivity->stop();
    QVERIFY(h.monitors[0]->cancelled);
    QVERIFY(h.connectivity->isOnline());
    h.deliver(0, false);
    QVERIFY(h.connectivity->isOnline());
    h.connectivity->stop();

    // Started again on an unchanged network: the first answer reports nothing.
    h.start();
    h.deliver(1, true);
    QCOMPARE(h.reports, QList<bool>{true});
    h.deliver(1, false);
    QCOMPARE(h.reports, (QList<bool>{true, false}));
}

void tst_NetworkConnectivity::destructionCancels()
{
    Harness h;
    h.start();
    h.connectivity.reset();
    QVERIFY(h.monitors[0]->cancelled);
    // An update still in flight finds the owner gone.
    h.deliver(0, true);
    QVERIFY(h.reports.isEmpty());
}

void tst_NetworkConnectivity::answersFromAnotherThread()
{
    // Updates arrive on the monitor's thread while the owner reads and restarts on its own; then
    // the monitor started last still reports a change, once.
    std::shared_ptr<FakeMonitorState> current;
    std::mutex mutex;
    const auto latest = [&] {
        const std::lock_guard lock(mutex);
        return current;
    };
    std::atomic<int> changes{0};
    NetworkConnectivity connectivity([&] {
        auto state = std::make_shared<FakeMonitorState>();
        const std::lock_guard lock(mutex);
        current = state;
        return std::make_unique<FakePathMonitor>(state);
    });
    const auto count = [&](bool) { ++changes; };
    connectivity.start(count);
    std::atomic<bool> done{false};
    std::thread updates([&] {
        for (int i = 0; !done; ++i)
            latest()->deliver(i % 2 == 0);
    });
    for (int restart = 0; restart < 200; ++restart) {
        for (int read = 0; read < 50; ++read)
            (void)connectivity.isOnline();
        connectivity.start(count);
    }
    done = true;
    updates.join();

    const int before = changes.load();
    const bool online = connectivity.isOnline();
    latest()->deliver(!online);
    latest()->deliver(!online);
    QCOMPARE(changes.load(), before + 1);
    QCOMPARE(connectivity.isOnline(), !online);
}

QTEST_GUILESS_MAIN(tst_NetworkConnectivity)
#include "tst_NetworkConnectivity.moc"
