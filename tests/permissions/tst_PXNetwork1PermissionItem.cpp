/*
 * Tests PXNetwork1PermissionItem, which settles a network permission from the outcome of
 * publishing one preflight service through a publication factory the test supplies. Each test
 * builds a Harness: a fake-publication log shared with that factory, an item with a 120 ms
 * timeout, and a count of completion callbacks. A test drives the item by answering the newest
 * fake publication, pumping the event loop with settle, or waiting past the timeout with
 * passTimeout. It then checks the completion count, status, response, whether the publication is
 * still alive, and the log's publish and stop counters. The tests expect every answer to arrive
 * through the event loop and never inside request().
 */
#include "Pexora/app/PXNetwork1PermissionItem.h"
#include "PXFakePublication.h"

#include <QHostAddress>
#include <QTest>

using Status = PXPermission::PXPermissionStatus;
using Outcome = PXPermissionPublication::Outcome;

namespace {

// Kept short so the waits stay quick; passTimeout waits this plus 80 ms, 200 ms in all, so the
// item's timer has surely fired.
constexpr int timeoutMs = 120;

struct Harness {
    // Shared with the factory, so every publication the item makes stays visible to the test,
    // including ones the item has already stopped.
    std::shared_ptr<PXFakePublication::Log> log = std::make_shared<PXFakePublication::Log>();
    std::unique_ptr<PXNetwork1PermissionItem> item =
        std::make_unique<PXNetwork1PermissionItem>(PXFakePublication::factory(log), timeoutMs);
    // Incremented by each completion callback; most tests assert it reaches exactly one per
    // request, whatever mix of outcome and timeout occurred.
    int completions = 0;

    void request()
    {
        item->request([this] { ++completions; });
    }
    // Returns the newest publication, or null before any was made; the raw pointer dangles once
    // the item releases it, so tests that outlive it wrap it in a QPointer.
    PXFakePublication *current() const { return log->made.isEmpty() ? nullptr : log->made.last().data(); }
};

// The second pass runs events posted while the first batch was handled, such as a completion
// queued by an outcome, without waiting on any timer.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// qWait keeps processing events while it sleeps, so the item's timeout timer fires during the 200
// ms.
void passTimeout()
{
    QTest::qWait(timeoutMs + 80);
}

} // namespace

// The publication probe: each outcome of the publication, the timeout, and how they combine,
// with every completion counted.
class tst_PXNetwork1PermissionItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One request publishes exactly one service with these fixed fields and nothing in the
    // optional last field. The class constant publicationTimeoutMs is 2500 and is separate from
    // the 120 ms the harness passes in.
    void publishesThePreflightService()
    {
        Harness h;
        h.request();
        QCOMPARE(h.log->services.size(), 1);
        QCOMPARE(h.log->services.first(),
                 (PXPermissionPublication::Service{QStringLiteral("local."), QStringLiteral("_preflight_check._tcp"),
                                                   QStringLiteral("LocalNetworkPrivacy"), 12345, std::nullopt}));
        QCOMPARE(h.log->publishes, 1);
        QCOMPARE(PXNetwork1PermissionItem::publicationTimeoutMs, 2500);
        QCOMPARE(h.item->kind(), PXPermission::PXPermissionKind::network1);
        QCOMPARE(h.item->status(), Status::notDetermined);
    }

    // Each row gives the steps to play, the expected final status, and whether the publication
    // should still exist afterwards.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("stillPublishing");

        // "timeout" lets the timeout pass; "a+b" delivers both outcomes back to back, before
        // either has taken effect.
        QTest::newRow("published") << QStringList{"published"} << Status::authorized << false;
        QTest::newRow("failed") << QStringList{"failed"} << Status::denied << false;
        QTest::newRow("stopped") << QStringList{"stopped"} << Status::notDetermined << false;
        // Only a bare timeout leaves the publication running, and the status stays notDetermined.
        QTest::newRow("timed out") << QStringList{"timeout"} << Status::notDetermined << true;
        QTest::newRow("late published") << QStringList{"timeout", "published"} << Status::authorized << false;
        QTest::newRow("late failed") << QStringList{"timeout", "failed"} << Status::denied << false;
        QTest::newRow("stopped after the timeout") << QStringList{"timeout", "stopped"} << Status::notDetermined
                                                   << false;
        QTest::newRow("published then timeout") << QStringList{"published", "timeout"} << Status::authorized << false;
        QTest::newRow("failed then timeout") << QStringList{"failed", "timeout"} << Status::denied << false;
        // Two outcomes in one turn: the first one delivered decides, so published beats the failed
        // that follows it.
        QTest::newRow("published and failed at once") << QStringList{"published+failed"} << Status::authorized
                                                      << false;
        // A stop delivered first also decides; the published right after it does not turn the
        // status into authorized.
        QTest::newRow("stopped and published at once") << QStringList{"stopped+published"} << Status::notDetermined
                                                       << false;
    }

    void outcomes()
    {
        QFETCH(QStringList, steps);
        QFETCH(Status, status);
        QFETCH(bool, stillPublishing);

        Harness h;
        h.request();
        QCOMPARE(h.completions, 0);
        // A QPointer, so the test can see when the item deletes the publication.
        const QPointer<PXFakePublication> publication = h.current();
        QVERIFY(publication);

        for (const QString &step : steps) {
            if (step == QLatin1String("timeout")) {
                passTimeout();
                continue;
            }
            // Outcomes joined by '+' are all delivered before any settle, so none has taken effect
            // when the next arrives.
            for (const QString &event : step.split(QLatin1Char('+'))) {
                // Answering a deleted publication would dereference freed memory, so this check
                // stops the row first.
                QVERIFY2(publication, "an outcome came from a publication that was already released");
                if (event == QLatin1String("published"))
                    publication->answer(Outcome::published);
                else if (event == QLatin1String("failed"))
                    publication->answer(Outcome::failed);
                else
                    publication->answer(Outcome::stopped);
            }
            settle();
        }
        // Whatever came first, the timeout has passed too now.
        passTimeout();

        // However the outcome and timeout interleaved, the request completes exactly once.
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), status);
        QCOMPARE(h.item->response(), std::optional<Status>(status));
        QCOMPARE(h.item->isRequestPending(), false);
        // Once the answer is known the service is withdrawn and released; after a timeout it
        // goes on, waiting for a late answer.
        QCOMPARE(bool(h.item->manager()), stillPublishing);
        QCOMPARE(bool(publication), stillPublishing);
        QCOMPARE(h.log->stops, stillPublishing ? 0 : 1);
    }

    // Without a DNS-SD responder the preflight listener decides: allowed when it can be reached at
    // a local-network address, denied when it cannot; either way the note says what is missing.
    void withoutAResponderTheListenerDecides_data()
    {
        // Each row gives the addresses returned by setLocalAddresses and the status expected once
        // the listener has decided.
        QTest::addColumn<QList<QHostAddress>>("addresses");
        QTest::addColumn<Status>("status");
        QTest::newRow("reachable") << QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)} << Status::authorized;
        QTest::newRow("first address unreachable")
            << QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.1")), QHostAddress(QHostAddress::LocalHost)}
            << Status::authorized;
        QTest::newRow("no local-network address") << QList<QHostAddress>{} << Status::denied;
    }

    // An unavailable outcome hands the decision to a listener probe; its verdict and the
    // no-responder note must be reported with one completion.
    void withoutAResponderTheListenerDecides()
    {
        QFETCH(QList<QHostAddress>, addresses);
        QFETCH(Status, status);
        Harness h;
        // The listener, not the request's own time limit, must decide here: on a loaded machine its
        // connection can take longer than the harness's short limit.
        h.item = std::make_unique<PXNetwork1PermissionItem>(PXFakePublication::factory(h.log), 60000);
        // The test's namespace has loopback alone: 192.0.2.1 has no route, 127.0.0.1 is reached.
        h.item->setLocalAddresses([addresses] { return addresses; });
        h.request();
        h.current()->answer(Outcome::unavailable);
        // Waits up to 30 s, since the listener's connection attempts may take well beyond the
        // usual limits.
        QTRY_COMPARE_WITH_TIMEOUT(h.completions, 1, 30000);
        QCOMPARE(h.item->status(), status);
        QCOMPARE(h.item->response(), std::optional<Status>(status));
        QCOMPARE(h.item->note(), PXNetwork1PermissionItem::noResponderNote);
        QVERIFY(h.item->note().contains(QLatin1String("avahi-daemon")));
        // The decision tears down both the listener and the publication manager.
        QVERIFY(!h.item->server()); // the listener did not outlive the answer
        QVERIFY(!h.item->manager());
        // Waits past the reach time limit with a margin, so a leftover reach attempt would show up
        // as a second completion.
        QTest::qWait(PXNetwork1PermissionItem::reachTimeoutMs + 1200);
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), status);

        // Once a responder runs again, the note goes.
        h.request();
        // A published outcome on the new request settles it without the listener and clears the
        // note.
        h.current()->answer(Outcome::published);
        QTRY_COMPARE(h.completions, 2);
        QCOMPARE(h.item->status(), Status::authorized);
        QVERIFY(h.item->note().isEmpty());
    }

    // immediate makes the fake answer during request() itself; the item must still wait for the
    // event loop before completing.
    void answerNeverInsideTheRequestCall()
    {
        Harness h;
        h.log->immediate = Outcome::failed;
        h.request();
        QCOMPARE(h.completions, 0);
        QCOMPARE(h.item->status(), Status::notDetermined);
        settle();
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), Status::denied);
        passTimeout();
        QCOMPARE(h.completions, 1);
    }

    // true answers with published before the timeout; false leaves only the timeout to end both
    // requests.
    void overlappingRequestsShareOneAnswer_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<Status>("status");
        QTest::newRow("published") << true << Status::authorized;
        QTest::newRow("timed out") << false << Status::notDetermined;
    }

    void overlappingRequestsShareOneAnswer()
    {
        QFETCH(bool, answer);
        QFETCH(Status, status);

        Harness h;
        int second = 0;
        h.request();
        h.item->request([&second] { ++second; });
        // The second request joins the running probe instead of making a second publication.
        QCOMPARE(h.log->made.size(), 1);
        if (answer) {
            h.current()->answer(Outcome::published);
            settle();
        }
        passTimeout();
        // Both callbacks run once, from the same answer.
        QCOMPARE(h.completions, 1);
        QCOMPARE(second, 1);
        QCOMPARE(h.item->status(), status);
    }

    // A request made while an earlier publication is still running after a timeout stops that
    // publication before publishing anew.
    void nextRequestWithdrawsTheEarlierPublication()
    {
        Harness h;
        h.request();
        passTimeout();
        // After the timeout the publication keeps running, waiting for a late answer.
        const QPointer<PXFakePublication> first = h.current();
        QVERIFY(first && first->isPublishing());

        h.request();
        QCOMPARE(h.log->made.size(), 2);
        QVERIFY(!first); // stopped and released before the second publication started
        QCOMPARE(h.log->stops, 1);
        QCOMPARE(h.log->publishes, 2);

        h.current()->answer(Outcome::published);
        settle();
        QCOMPARE(h.completions, 2);
        QCOMPARE(h.item->status(), Status::authorized);
    }

    // A known outcome from an earlier request is not reused; the new request needs its own answer
    // or times out.
    void secondRequestAfterAnOutcomeStillEnds()
    {
        Harness h;
        h.request();
        h.current()->answer(Outcome::published);
        settle();
        QCOMPARE(h.completions, 1);

        // The earlier outcome does not stand in for this request's answer: without one, the
        // timeout ends it.
        h.request();
        passTimeout();
        QCOMPARE(h.completions, 2);
        QCOMPARE(h.item->status(), Status::notDetermined);

        // A late answer still updates the status, but the request it belongs to has already
        // completed, so no callback runs.
        h.current()->answer(Outcome::published);
        settle();
        QCOMPARE(h.completions, 2);
        QCOMPARE(h.item->status(), Status::authorized);
    }

    // subscribe reports the current value at once; afterwards each completed request reports a
    // value, even one that repeats notDetermined.
    void statusValuesReachSubscribers()
    {
        Harness h;
        QList<Status> seen;
        QObject context;
        h.item->subscribe(&context, [&seen](Status s) { seen.append(s); });
        QCOMPARE(seen, QList<Status>{Status::notDetermined});

        h.item->refresh(); // learns nothing and publishes nothing
        QCOMPARE(seen.size(), 1);

        h.request();
        passTimeout();
        h.current()->answer(Outcome::published);
        settle();
        // Expected: the initial value at subscribe, notDetermined from the timeout, then
        // authorized from the late answer.
        QCOMPARE(seen, (QList<Status>{Status::notDetermined, Status::notDetermined, Status::authorized}));
    }

    // A factory that returns null means nothing can be published; the item reports denied, again
    // only after the event loop runs.
    void missingPublicationIsADenial()
    {
        PXNetwork1PermissionItem item([](const PXPermissionPublication::Service &) { return nullptr; }, timeoutMs);
        int completions = 0;
        item.request([&completions] { ++completions; });
        QCOMPARE(completions, 0);
        settle();
        QCOMPARE(completions, 1);
        QCOMPARE(item.status(), Status::denied);
        passTimeout();
        QCOMPARE(completions, 1);
    }

    // Destroying the item stops and deletes its publication, and its pending timeout must not run
    // the callback.
    void releasedItemIgnoresItsTimeout()
    {
        Harness h;
        h.request();
        QPointer<PXFakePublication> publication = h.current();
        h.item.reset();
        QVERIFY(!publication);
        QCOMPARE(h.log->stops, 1);
        passTimeout();
        QCOMPARE(h.completions, 0);
    }
};

// Builds main with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(tst_PXNetwork1PermissionItem)
#include "tst_PXNetwork1PermissionItem.moc"
