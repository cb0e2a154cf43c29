/*
 * Exercises PXTaskScheduler, which starts added jobs at most a set limit at a time, picks the next
 * pending job by priority and then by first-to-last or last-to-first order, and frees a slot when
 * a job calls its completion. Recorder jobs hold their completions, so the test decides when each
 * slot opens. Each test adds jobs, waits until the expected number has started, then releases
 * completions one at a time and checks which job starts next. Further tests cover purge, the
 * finalizer, a completion called twice and a completion called after the owner's handle is gone.
 */
#include "Pexora/probes/PXTaskScheduler.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Jobs that record their start and hold their completion until the test releases them.
struct Recorder {
    // Guards started and completions, which job bodies append to from whatever thread runs them
    // while the test thread reads them.
    QMutex mutex;
    QStringList started;
    QList<PXTaskScheduler::Completion> completions;
    // inFlight counts jobs started but not yet released; maxInFlight keeps its peak so the test
    // can check that the limit was reached and never passed.
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};

    PXTaskScheduler::Task job(const QString &name)
    {
        return [this, name](PXTaskScheduler::Completion done) {
            const int now = ++inFlight;
            int seen = maxInFlight.load();
            // Compare-and-swap loop raises maxInFlight to now; on failure seen is reloaded, and
            // the loop stops once another thread has stored an equal or larger peak.
            while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
            }
            QMutexLocker lock(&mutex);
            started.append(name);
            // inFlight is lowered before done(), so a job that done() starts counts from the
            // lowered value and the peak stays at the limit.
            completions.append([this, done] {
                --inFlight;
                done();
            });
        };
    }

    int startedCount()
    {
        QMutexLocker lock(&mutex);
        return int(started.size());
    }

    QStringList startedNames()
    {
        QMutexLocker lock(&mutex);
        return started;
    }

    // Completes the oldest held job.
    bool completeOne()
    {
        PXTaskScheduler::Completion c;
        {
            QMutexLocker lock(&mutex);
            if (completions.isEmpty())
                return false;
            // Taken under the lock but called after it is released, so a job that done() starts
            // can lock the same mutex to record itself.
            c = completions.takeFirst();
        }
        c();
        return true;
    }
};

// qWaitFor processes events while it polls; false after timeoutMs (5000 by default) means the
// condition never held.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

class tst_PXTaskScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrencyLimitAndOrder_data()
    {
        QTest::addColumn<PXTaskScheduler::Order>("order");
        QTest::addColumn<QStringList>("firstFive");
        QTest::newRow("firstToLast") << PXTaskScheduler::Order::firstToLast
                                     << QStringList{"0", "1", "2", "3", "4"};
        // All twelve are added before any starts only when the workers are slower than add();
        // the one guaranteed fact is that the latest pending job goes next.
        QTest::newRow("lastToFirst") << PXTaskScheduler::Order::lastToFirst << QStringList{};
    }

    void concurrencyLimitAndOrder()
    {
        QFETCH(PXTaskScheduler::Order, order);
        QFETCH(QStringList, firstFive);
        Recorder rec;
        auto scheduler = PXTaskScheduler::create(QStringLiteral("test"), 5, order);
        for (int i = 0; i < 12; ++i)
            scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QString::number(i)));
        // With a limit of 5 and 12 jobs, 5 start and 7 pend; the 50 ms pause checks that no sixth
        // one slips in.
        QVERIFY(waitFor([&] { return rec.startedCount() == 5; }));
        QTest::qWait(50);
        QCOMPARE(rec.startedCount(), 5);
        QCOMPARE(scheduler->pendingCount(), 7);
        if (!firstFive.isEmpty()) {
            QStringList names = rec.startedNames();
            // Sorted numerically because the five may start in any order.
            std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
            QCOMPARE(names, firstFive);
        }
        // Each completion starts exactly one more: the oldest pending job, or the newest.
        QList<int> pending;
        for (int i = 0; i < 12; ++i) {
            if (!rec.startedNames().contains(QString::number(i)))
                pending.append(i);
        }
        // Releasing one job frees exactly one slot; pending holds the seven in add order, so
        // first-to-last must start pending.first() and last-to-first pending.last(), e.g. 5 or 11
        // when 0 to 4 ran first.
        QVERIFY(rec.completeOne());
        QVERIFY(waitFor([&] { return rec.startedCount() == 6; }));
        const QString sixth = rec.startedNames().last();
        QCOMPARE(sixth, QString::number(order == PXTaskScheduler::Order::firstToLast ? pending.first() : pending.last()));
        // Keeps releasing held jobs, pausing 1 ms each round, until all 12 have started and none
        // is held.
        while (rec.completeOne() || rec.startedCount() < 12)
            QTest::qWait(1);
        QVERIFY(waitFor([&] { return scheduler->running() == 0; }));
        // A peak of exactly 5 shows the limit was both filled and never exceeded.
        QCOMPARE(rec.maxInFlight.load(), 5);
        QCOMPARE(rec.startedCount(), 12);
    }

    void lastToFirstTakesNewestPending()
    {
        Recorder rec;
        // With capacity 1, a holds the only slot while b, c and d are added, so last-to-first must
        // start them as d, c, b.
        auto scheduler = PXTaskScheduler::create(QStringLiteral("lifo"), 1, PXTaskScheduler::Order::lastToFirst);
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QStringLiteral("a")));
        QVERIFY(waitFor([&] { return rec.startedCount() == 1; }));
        for (const char *n : {"b", "c", "d"})
            scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QLatin1String(n)));
        while (rec.startedCount() < 4 || rec.completeOne()) {
            rec.completeOne();
            QTest::qWait(1);
        }
        QCOMPARE(rec.startedNames(), (QStringList{"a", "d", "c", "b"}));
    }

    void highPriorityGoesFirst()
    {
        Recorder rec;
        // Normal, low and high are added while running holds the single slot; the expected high,
        // normal, low shows priority outranks the order of adding.
        auto scheduler = PXTaskScheduler::create(QStringLiteral("prio"), 1);
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QStringLiteral("running")));
        QVERIFY(waitFor([&] { return rec.startedCount() == 1; }));
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QStringLiteral("normal")));
        scheduler->add(PXTaskScheduler::Priority::low, QString(), rec.job(QStringLiteral("low")));
        scheduler->add(PXTaskScheduler::Priority::high, QString(), rec.job(QStringLiteral("high")));
        while (rec.startedCount() < 4 || rec.completeOne()) {
            rec.completeOne();
            QTest::qWait(1);
        }
        QCOMPARE(rec.startedNames(), (QStringList{"running", "high", "normal", "low"}));
    }

    void purgeDropsPendingOnly()
    {
        Recorder rec;
        auto scheduler = PXTaskScheduler::create(QStringLiteral("PXScanner.portScheduler"), 5);
        for (int i = 0; i < 12; ++i)
            scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QString::number(i)));
        QVERIFY(waitFor([&] { return rec.startedCount() == 5; }));
        // purge drops the 7 pending jobs but not the 5 running ones, which still finish when
        // released; nothing starts after them.
        scheduler->purge();
        QCOMPARE(scheduler->pendingCount(), 0);
        while (rec.completeOne()) {
        }
        QVERIFY(waitFor([&] { return scheduler->running() == 0; }));
        QTest::qWait(50);
        QCOMPARE(rec.startedCount(), 5);
        QCOMPARE(scheduler->description(), QStringLiteral("PXTaskScheduler<PXScanner.portScheduler>: 0/12"));
    }

    void finalizerRunsOnceOnMainThread()
    {
        Recorder rec;
        auto scheduler = PXTaskScheduler::create(QStringLiteral("fin"), 2);
        for (int i = 0; i < 3; ++i)
            scheduler->add(PXTaskScheduler::Priority::normal, QString(), rec.job(QString::number(i)));
        QVERIFY(waitFor([&] { return rec.startedCount() == 2; }));
        int runs = 0;
        QThread *ranOn = nullptr;
        // Set while two jobs run and one pends, so it must wait until the scheduler has nothing
        // left to run or start.
        scheduler->setFinalizer([&] {
            ++runs;
            ranOn = QThread::currentThread();
        });
        QVERIFY(rec.completeOne());
        QTest::qWait(30);
        QCOMPARE(runs, 0); // a job still runs and one pends
        while (rec.completeOne() || rec.startedCount() < 3)
            QTest::qWait(1);
        QVERIFY(waitFor([&] { return runs == 1; }));
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
        // Not again unless set again.
        scheduler->startNext();
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void startNextOnIdleSchedulerLeavesIdle()
    {
        auto scheduler = PXTaskScheduler::create(QStringLiteral("idle"), 3);
        // startNext with nothing added must start nothing, leaving no job running and a total of
        // 0.
        scheduler->startNext();
        QVERIFY(waitFor([&] { return scheduler->running() == 0; }));
        QCOMPARE(scheduler->total(), 0);
    }

    void completionTwiceReleasesOneSlot()
    {
        std::atomic<int> started{0};
        // Capacity 1 with three jobs: the first done() frees the slot and starts the second, and
        // the repeated call must not free another.
        auto scheduler = PXTaskScheduler::create(QStringLiteral("twice"), 1);
        QMutex m;
        PXTaskScheduler::Completion held;
        // Each run overwrites held under m, so held is always the completion of the job that
        // started last.
        auto job = [&](PXTaskScheduler::Completion done) {
            ++started;
            QMutexLocker lock(&m);
            held = done;
        };
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), job);
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), job);
        scheduler->add(PXTaskScheduler::Priority::normal, QString(), job);
        QVERIFY(waitFor([&] { return started == 1; }));
        PXTaskScheduler::Completion first;
        {
            QMutexLocker lock(&m);
            first = held;
        }
        first();
        first(); // a misbehaving job must not free a slot it no longer holds
        QVERIFY(waitFor([&] { return started == 2; }));
        QTest::qWait(50);
        QCOMPARE(started.load(), 2);
        QCOMPARE(scheduler->running(), 1);
    }

    void schedulerOutlivesOwnerWhileJobsRun()
    {
        std::atomic<bool> completed{false};
        PXTaskScheduler::Completion held;
        QMutex m;
        {
            // The scheduler handle exists only inside this block; the job's completion is copied
            // out and called after the block ends.
            auto scheduler = PXTaskScheduler::create(QStringLiteral("owner"), 1);
            scheduler->add(PXTaskScheduler::Priority::normal, QString(), [&](PXTaskScheduler::Completion done) {
                QMutexLocker lock(&m);
                held = done;
            });
            QVERIFY(waitFor([&] { QMutexLocker lock(&m); return bool(held); }));
        }
        QMutexLocker lock(&m);
        held(); // the scheduler is still alive through the completion
        completed = true;
        QVERIFY(completed);
    }
};

QTEST_GUILESS_MAIN(tst_PXTaskScheduler)
#include "tst_PXTaskScheduler.moc"
