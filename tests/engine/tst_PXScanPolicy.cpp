/*
 * Tests the scan policy that turns low-power mode, thermal state and an optional network path into
 * a concurrency budget, and the reader that derives thermal state from a sysfs-style tree. The
 * pure budget table is checked directly. concurrencyBudget is checked through injected Sources
 * (lowPowerMode, thermalState, pathMonitor) installed with setSources, and cleanup clears them
 * with an empty Sources after each test function. ScriptedMonitor scripts when and what a path
 * monitor delivers, and PathWaiter is driven directly to race deliveries against its time-out and
 * a later finish. Thermal state is read from zone directories written into a temporary directory.
 */
#include "Pexora/engine/PXScanPolicy.h"
#include "Pexora/engine/PXSystemConditions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using Thermal = PXScanPolicy::ThermalState;
using Path = PXScanPolicy::NetworkPath;
using OptPath = std::optional<Path>;

namespace {

// A monitor that delivers the given path after a delay on a thread of its own (or at once on the
// caller's thread when the delay is zero); it counts its deliveries and stops.
struct ScriptedMonitor {
    // The path handed to every delivery; an empty optional models a monitor that reports no
    // network path.
    OptPath path;
    // Zero delivers synchronously inside the monitor call, before the stop function is returned;
    // any positive value delivers twice from a detached thread.
    int delayMs = 0;
    // Shared so the test, the copy captured by the returned monitor and each stop function count
    // into one value, even after a temporary ScriptedMonitor is gone.
    std::shared_ptr<std::atomic<int>> stops = std::make_shared<std::atomic<int>>(0);

    PXScanPolicy::PathMonitor monitor() const
    {
        // Captures a copy of the struct, so a monitor built from a temporary, as in
        // concurrencyBudget, stays usable after the temporary dies.
        return [*this](PXScanPolicy::PathDelivery deliver) -> std::function<void()> {
            if (delayMs == 0) {
                deliver(path);
            } else {
                // Path and delay are copied into the detached thread because it can outlive both
                // the monitor lambda and the test function.
                std::thread([deliver, p = path, d = delayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(d));
                    deliver(p);
                    deliver(p); // a second update changes nothing either
                }).detach();
            }
            // The stop function only counts; it does not cancel a pending delivery thread, so
            // deliveries can still land after a stop, which lateUpdateAfterTimeOutChangesNothing
            // relies on.
            return [s = stops] { ++*s; };
        };
    }
};

// QVERIFY in this void helper returns from the helper only, so the calling test is marked failed
// but goes on running.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class tst_PXScanPolicy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void budgetTable_data();
    void budgetTable();
    void concurrencyBudget_data();
    void concurrencyBudget();
    void lateUpdateAfterTimeOutChangesNothing();
    void waiterResolvesOnce();
    void systemSourcesAnswerWithinBounds();

    void thermalFromSysfs_data();
    void thermalFromSysfs();
};

void tst_PXScanPolicy::cleanup()
{
    // Runs after every test function, so sources injected by one row do not reach the next row or
    // systemSourcesAnswerWithinBounds.
    PXScanPolicy::setSources({});
}

void tst_PXScanPolicy::budgetTable_data()
{
    QTest::addColumn<bool>("lowPower");
    QTest::addColumn<Thermal>("thermal");
    QTest::addColumn<OptPath>("path");
    QTest::addColumn<int>("budget");

    const OptPath none;
    // Path's second field is isExpensive, the field waiterResolvesOnce reads; the first is the
    // flag these rows call constrained.
    const OptPath open = Path{false, false};
    const OptPath constrained = Path{true, false};
    const OptPath expensive = Path{false, true};
    const OptPath both = Path{true, true};

    // Rows: budget after power and heat (60, 20, 10) by path (none/open, constrained, expensive).
    QTest::newRow("60 no path") << false << Thermal::nominal << none << 60;
    QTest::newRow("60 open path") << false << Thermal::fair << open << 60;
    // The rows read as the smaller of the power-and-heat budget and a path cap of 12 for
    // constrained and 24 for expensive: nominal with constrained gives min(60, 12) = 12, and low
    // power with expensive gives min(20, 24) = 20.
    QTest::newRow("60 constrained") << false << Thermal::nominal << constrained << 12;
    QTest::newRow("60 expensive") << false << Thermal::nominal << expensive << 24;
    QTest::newRow("60 constrained and expensive") << false << Thermal::nominal << both << 12;
    QTest::newRow("low power, no path") << true << Thermal::nominal << none << 20;
    QTest::newRow("low power, open") << true << Thermal::fair << open << 20;
    QTest::newRow("low power, constrained") << true << Thermal::nominal << constrained << 12;
    QTest::newRow("low power, expensive") << true << Thermal::nominal << expensive << 20;
    // Serious heat gives the same 20 as low power, while fair stays at 60.
    QTest::newRow("serious, open") << false << Thermal::serious << open << 20;
    QTest::newRow("serious, expensive") << false << Thermal::serious << expensive << 20;
    QTest::newRow("serious and low power, constrained") << true << Thermal::serious << constrained << 12;
    QTest::newRow("critical, open") << false << Thermal::critical << open << 10;
    QTest::newRow("critical in low power, no path") << true << Thermal::critical << none << 10;
    // Critical gives 10, below even the constrained cap of 12, so heat wins here.
    QTest::newRow("critical, constrained") << false << Thermal::critical << constrained << 10;
    QTest::newRow("critical, expensive") << false << Thermal::critical << expensive << 10;
}

void tst_PXScanPolicy::budgetTable()
{
    QFETCH(bool, lowPower);
    QFETCH(Thermal, thermal);
    QFETCH(OptPath, path);
    QFETCH(int, budget);
    QCOMPARE(PXScanPolicy::budget(lowPower, thermal, path), budget);
}

void tst_PXScanPolicy::concurrencyBudget_data()
{
    QTest::addColumn<bool>("lowPower");
    QTest::addColumn<Thermal>("thermal");
    QTest::addColumn<OptPath>("path");
    QTest::addColumn<int>("delayMs"); // -1: the monitor never answers
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("low power, expensive path") << true << Thermal::nominal << OptPath(Path{false, true}) << 0 << 20 << 0 << 400;
    QTest::newRow("critical, open path") << false << Thermal::critical << OptPath(Path{false, false}) << 0 << 10 << 0 << 400;
    QTest::newRow("constrained and expensive") << false << Thermal::nominal << OptPath(Path{true, true}) << 0 << 12 << 0 << 400;
    // A path arriving at 100 ms is still used (24 for expensive); 80 ms leaves room for timer
    // slack below the scripted delay.
    QTest::newRow("path after 100 ms") << false << Thermal::nominal << OptPath(Path{false, true}) << 100 << 24 << 80 << 450;
    // With no answer the half-second limit must pass (at least 450 ms), and the budget falls back
    // to the no-path value of 60.
    QTest::newRow("no path within half a second") << false << Thermal::nominal << OptPath() << -1 << 60 << 450 << 1500;
    // An immediate empty path counts as a real answer: serious heat alone gives 20 without
    // waiting.
    QTest::newRow("monitor reports no path") << false << Thermal::serious << OptPath() << 0 << 20 << 0 << 400;
}

void tst_PXScanPolicy::concurrencyBudget()
{
    QFETCH(bool, lowPower);
    QFETCH(Thermal, thermal);
    QFETCH(OptPath, path);
    QFETCH(int, delayMs);
    QFETCH(int, budget);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    PXScanPolicy::Sources sources;
    sources.lowPowerMode = [lowPower] { return lowPower; };
    sources.thermalState = [thermal] { return thermal; };
    if (delayMs < 0)
        sources.pathMonitor = [](PXScanPolicy::PathDelivery) { return std::function<void()>(); };
    else
        sources.pathMonitor = ScriptedMonitor{path, delayMs}.monitor();
    PXScanPolicy::setSources(sources);

    QElapsedTimer clock;
    clock.start();
    QFuture<int> future = PXScanPolicy::concurrencyBudget();
    // The caller is never held up: when the monitor never answers, no answer can exist before the
    // half-second limit, so a call that waited for it would return with its future finished.
    if (delayMs < 0)
        QVERIFY(!future.isFinished());
    int answered = -1;
    // The continuation runs in this object's context, so it needs the event loop that
    // QTRY_VERIFY_WITH_TIMEOUT spins; capturing answered by reference holds because the wait stays
    // in this scope.
    future.then(this, [&answered](int value) { answered = value; });
    QTRY_VERIFY_WITH_TIMEOUT(answered >= 0, 3000);
    QCOMPARE(answered, budget);
    // Elapsed time is read once the answer is in, so both the lower and the upper bound concern
    // the answer, not the call.
    QVERIFY2(clock.elapsed() >= minMs && clock.elapsed() <= maxMs, qPrintable(QString::number(clock.elapsed())));
}

void tst_PXScanPolicy::lateUpdateAfterTimeOutChangesNothing()
{
    // 700 ms is past the half-second limit, so the time-out settles first and the no-path budget
    // of 60 applies.
    ScriptedMonitor late{Path{true, true}, 700};
    PXScanPolicy::Sources sources;
    sources.lowPowerMode = [] { return false; };
    sources.thermalState = [] { return Thermal::nominal; };
    sources.pathMonitor = late.monitor();
    PXScanPolicy::setSources(sources);

    QFuture<int> future = PXScanPolicy::concurrencyBudget();
    // Blocks without an event loop; the result must be reachable without a continuation.
    future.waitForFinished();
    QCOMPARE(future.result(), 60);
    QCOMPARE(future.resultCount(), 1);
    QCOMPARE(late.stops->load(), 1); // the time-out stopped the monitor
    // Let the late deliveries land on a waiter that is done or gone.
    QTest::qWait(400);
    // The waitForFinished returns at about 500 ms and qWait adds 400 ms, so both late deliveries
    // at about 700 ms have landed by now, and still no second result and no second stop exist.
    QCOMPARE(future.resultCount(), 1);
    QCOMPARE(late.stops->load(), 1);
}

void tst_PXScanPolicy::waiterResolvesOnce()
{
    // Many racing deliveries and the time-out: exactly one wins, and the monitor stops once.
    for (int round = 0; round < 50; ++round) {
        auto stops = std::make_shared<std::atomic<int>>(0);
        // The time-out cycles through 0, 1 and 2 ms, so across rounds it races the four detached
        // deliveries from either side.
        auto waiter = PXScanPolicy::PathWaiter::create(
            [stops](PXScanPolicy::PathDelivery deliver) -> std::function<void()> {
                for (int i = 0; i < 4; ++i)
                    std::thread([deliver, i] { deliver(Path{i % 2 == 0, true}); }).detach();
                return [stops] { ++*stops; };
            },
            std::chrono::milliseconds(round % 3));
        waiter->start();
        // Empty when the time-out won; otherwise one of the delivered paths, each of which is
        // expensive.
        const OptPath result = waiter->wait();
        if (result)
            QVERIFY(result->isExpensive);
        QCOMPARE(stops->load(), 1);
        // A finish after the waiter has resolved must not replace its result, which the next
        // comparison checks.
        waiter->finish(Path{});
        QCOMPARE(waiter->wait(), result);
    }
    QTest::qWait(50); // the detached deliveries finish against released waiters
}

void tst_PXScanPolicy::systemSourcesAnswerWithinBounds()
{
    // Whatever this machine offers (or lacks), the answer is one of the budgets and comes soon.
    QElapsedTimer clock;
    clock.start();
    QFuture<int> future = PXScanPolicy::concurrencyBudget();
    future.waitForFinished();
    // These are all the budgets the table can produce.
    QVERIFY(QList<int>({10, 12, 20, 24, 60}).contains(future.result()));
    // Its reads are bounded at half a second; an unbounded bus call would take 25 s. The margin is
    // for a busy machine.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void tst_PXScanPolicy::thermalFromSysfs_data()
{
    // Zone description: temp;type:temp,type:temp... ; zones separated by |
    QTest::addColumn<QString>("zones");
    QTest::addColumn<Thermal>("state");
    QTest::newRow("no zones") << "" << Thermal::nominal;
    QTest::newRow("cool") << "40000;active:60000,passive:90000,critical:105000" << Thermal::nominal;
    // Crossing an active trip gives fair; a passive trip gives serious, and a hot or critical trip
    // gives critical.
    QTest::newRow("fan on") << "65000;active:60000,passive:90000,critical:105000" << Thermal::fair;
    QTest::newRow("throttling") << "92000;active:60000,passive:90000,critical:105000" << Thermal::serious;
    QTest::newRow("hot") << "99000;passive:90000,hot:98000,critical:105000" << Thermal::critical;
    QTest::newRow("critical") << "106000;critical:105000" << Thermal::critical;
    // Zones are combined by taking the most severe state, here serious from the second zone.
    QTest::newRow("worst zone wins") << "40000;critical:105000|92000;passive:90000" << Thermal::serious;
    // Trip temperatures of zero or below are treated as disabled, so 45000 crosses none of them.
    QTest::newRow("disabled trips ignored") << "45000;passive:0,critical:-273000" << Thermal::nominal;
    // An unparsable temperature leaves the zone at nominal rather than failing.
    QTest::newRow("unreadable temperature") << "n/a;passive:1000" << Thermal::nominal;
}

void tst_PXScanPolicy::thermalFromSysfs()
{
    QFETCH(QString, zones);
    QFETCH(Thermal, state);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A non-zone directory in the root checks that only thermal_zone entries are read.
    QDir(root.path()).mkdir("cooling_device0"); // not a zone
    int z = 0;
    // SkipEmptyParts makes the empty row create no zone directories at all.
    for (const QString &zone : zones.split('|', Qt::SkipEmptyParts)) {
        const QString dir = root.path() + QString("/thermal_zone%1").arg(z++);
        QVERIFY(QDir().mkpath(dir));
        const QStringList parts = zone.split(';');
        // Temperatures are written as sysfs writes them, in millidegrees Celsius with a trailing
        // newline.
        writeFile(dir + "/temp", parts[0].toLatin1() + "\n");
        int t = 0;
        // Trips are written as numbered type and temp file pairs starting at 0, in sysfs layout.
        for (const QString &trip : parts.value(1).split(',', Qt::SkipEmptyParts)) {
            const QStringList kv = trip.split(':');
            writeFile(dir + QString("/trip_point_%1_type").arg(t), kv[0].toLatin1() + "\n");
            writeFile(dir + QString("/trip_point_%1_temp").arg(t), kv[1].toLatin1() + "\n");
            ++t;
        }
    }
    // thermalState takes its root directory as an argument, which is what lets the test point it
    // at the temporary tree.
    QCOMPARE(PXSystemConditions::thermalState(root.path()), state);
}

QTEST_GUILESS_MAIN(tst_PXScanPolicy)
#include "tst_PXScanPolicy.moc"
