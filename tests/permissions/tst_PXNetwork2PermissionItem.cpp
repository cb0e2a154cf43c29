/*
 * Tests PXNetwork2PermissionItem, which opens a local listener, publishes it as a preflight
 * service and browses for that service type, then settles the permission from the publication
 * outcome or a timeout. Harness builds the item's Probes from a fake publication factory, a
 * browser factory whose SilentBackend only records the browses started, the listener endpoint, the
 * answer timeout and the listener lifetime. acceptsConnections tells from outside whether the
 * listener is still open. Tests check the advertised service, each outcome, failed listeners,
 * repeated and overlapping requests, and what is torn down after an answer or after the lifetime
 * ends.
 */
#include "Pexora/app/PXNetwork2PermissionItem.h"
#include "Pexora/probes/PXDiscovery.h"
#include "PXFakePublication.h"

#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Status = PXPermission::PXPermissionStatus;
using Outcome = PXPermissionPublication::Outcome;

namespace {

// Short answer timeout for the harness; tests wait this plus 80 ms to let a stray timer show up.
constexpr int timeoutMs = 150;

// Records the browses started; answers nothing.
struct BrowseLog {
    // Guards browses and made; the backend appends and the harness reads browses under it.
    QMutex lock;
    // Each entry is written as "type in domain".
    QStringList browses; // "type in domain"
    // Counts the Browser objects the factory built, one per probe.
    int made = 0;
};

// Accepts every browse and records it, but never reports a found service; resolve and address
// lookups return operation 0 and release does nothing.
class SilentBackend final : public PXDiscovery::Backend
{
public:
    explicit SilentBackend(std::shared_ptr<BrowseLog> log)
        : m_log(std::move(log))
    {
    }
    bool startBrowse(const QString &type, const QString &domain) override
    {
        QMutexLocker lock(&m_log->lock);
        m_log->browses.append(type + QStringLiteral(" in ") + domain);
        return true;
    }
    void stopBrowse() override {}
    OperationID startResolve(quint32, const QString &, const QString &, const QString &) override { return 0; }
    OperationID startAddressLookup(quint32, const QString &) override { return 0; }
    void release(OperationID) override {}

private:
    std::shared_ptr<BrowseLog> m_log;
};

struct Harness {
    std::shared_ptr<PXFakePublication::Log> log = std::make_shared<PXFakePublication::Log>();
    std::shared_ptr<BrowseLog> browses = std::make_shared<BrowseLog>();
    std::unique_ptr<PXNetwork2PermissionItem> item;
    int completions = 0;

    // Defaults: a wildcard endpoint, a 60 s listener lifetime, and the short answer timeout.
    explicit Harness(PXNetworkServer::Endpoint endpoint = PXNetworkServer::Endpoint::wild(), int lifetimeMs = 60000,
                     int answerTimeoutMs = timeoutMs)
    {
        PXNetwork2PermissionItem::Probes probes;
        probes.publication = PXFakePublication::factory(log);
        // The browser factory takes domain before type and counts each browser it builds under the
        // lock.
        probes.browser = [b = browses](const QString &domain, const QString &type) {
            {
                QMutexLocker lock(&b->lock);
                ++b->made;
            }
            // The backend factory ignores the listener it is handed, so the browser never reports
            // anything back.
            return std::make_unique<PXDiscovery::Browser>(
                domain, type, [b](PXDiscovery::Backend::Listener &) { return std::make_unique<SilentBackend>(b); });
        };
        probes.endpoint = endpoint;
        probes.timeoutMs = answerTimeoutMs;
        probes.lifetimeMs = lifetimeMs;
        item = std::make_unique<PXNetwork2PermissionItem>(probes);
    }

    void request()
    {
        item->request([this] { ++completions; });
    }
    PXFakePublication *current() const { return log->made.isEmpty() ? nullptr : log->made.last().data(); }
    // Returns a copy taken under the lock.
    QStringList browsesSeen() const
    {
        QMutexLocker lock(&browses->lock);
        return browses->browses;
    }
};

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Connects to the port on loopback and waits up to 5 s; returns true only if the connection was
// made, so both a refusal and a time-out count as closed.
bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    bool connected = false;
    bool failed = false;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&connected] { connected = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&failed] { failed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    (void)QTest::qWaitFor([&] { return connected || failed; }, 5000);
    return connected;
}

} // namespace

// The listening probe: listener, browse and registration, the outcomes and the listener's life.
class tst_PXNetwork2PermissionItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readyListenerIsAdvertised()
    {
        // No timeout may answer first, however busy the machine.
        Harness h(PXNetworkServer::Endpoint::wild(), 60000, 60000);
        QCOMPARE(h.item->kind(), PXPermission::PXPermissionKind::network2);
        h.request();
        QVERIFY(h.item->server());
        QVERIFY(h.item->server()->isListening());
        // The publication appears only after the listener is ready, hence the retrying compare.
        QTRY_COMPARE(h.log->made.size(), 1);
        const int port = *h.item->server()->listenPort();
        // Advertises the listener's real port in domain "local", without the trailing dot network1
        // uses, and fills the optional last field.
        QCOMPARE(h.log->services.first(),
                 (PXPermissionPublication::Service{QStringLiteral("local"), QStringLiteral("_preflight_check._tcp"),
                                                   QStringLiteral("LocalNetworkPrivacy"), quint16(port),
                                                   QStringLiteral("Pexora")}));
        QCOMPARE(h.log->publishes, 1);
        QTRY_COMPARE(h.browsesSeen(), QStringList{QStringLiteral("_preflight_check._tcp in local")});
        QCOMPARE(h.item->status(), Status::notDetermined);
        QCOMPARE(h.completions, 0);
        // While waiting for an answer, the listener accepts plain TCP connections.
        QVERIFY(acceptsConnections(quint16(port)));

        h.current()->answer(Outcome::published);
        settle();
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), Status::authorized);
        // The answer is known: nothing of the probe stays.
        QVERIFY(!h.item->server());
        QVERIFY(!h.item->service());
        QVERIFY(!h.item->browser());
        QCOMPARE(h.log->stops, 1);
        // After the answer the port no longer accepts connections.
        QVERIFY(!acceptsConnections(quint16(port)));
    }

    // Each row gives the steps, the expected final status, and whether the listener and service
    // should still exist.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("stillListening");
        QTest::newRow("published") << QStringList{"published"} << Status::authorized << false;
        QTest::newRow("failed") << QStringList{"failed"} << Status::denied << false;
        QTest::newRow("stopped") << QStringList{"stopped"} << Status::notDetermined << false;
        QTest::newRow("timed out") << QStringList{"timeout"} << Status::notDetermined << true;
        QTest::newRow("late published") << QStringList{"timeout", "published"} << Status::authorized << false;
        QTest::newRow("late failed") << QStringList{"timeout", "failed"} << Status::denied << false;
    }

    void outcomes()
    {
        QFETCH(QStringList, steps);
        QFETCH(Status, status);
        QFETCH(bool, stillListening);

        Harness h;
        h.request();
        QTRY_COMPARE(h.log->made.size(), 1);
        for (const QString &step : steps) {
            if (step == QLatin1String("timeout")) {
                // Waits up to 10 s for the timeout to complete the request instead of a fixed
                // sleep, since the listener must start first.
                QTRY_COMPARE_WITH_TIMEOUT(h.completions, 1, 10000);
                continue;
            }
            QVERIFY(h.current());
            h.current()->answer(step == QLatin1String("published") ? Outcome::published
                                : step == QLatin1String("failed")  ? Outcome::failed
                                                                   : Outcome::stopped);
            settle();
        }
        // A further wait, so a second completion from a stray timer would fail the count.
        QTest::qWait(timeoutMs + 80);
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), status);
        QCOMPARE(bool(h.item->server()), stillListening);
        QCOMPARE(bool(h.item->service()), stillListening);
    }

    void listenerThatCannotBeMadeIsADenial_data()
    {
        QTest::addColumn<bool>("occupied");
        QTest::newRow("port out of range") << false;
        QTest::newRow("port in use") << true;
    }

    // Port 70000 is out of range; an occupied port makes listening fail. Either way the request is
    // denied after the event loop runs, with nothing published and no browse started.
    void listenerThatCannotBeMadeIsADenial()
    {
        QFETCH(bool, occupied);
        QTcpServer holder;
        // Used as is only when occupied is false; otherwise replaced by the held port.
        int port = 70000;
        if (occupied) {
            QVERIFY(holder.listen(QHostAddress::Any, 0));
            port = holder.serverPort();
        }
        Harness h(PXNetworkServer::Endpoint::fromPort(port));
        h.request();
        QCOMPARE(h.completions, 0);
        settle();
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), Status::denied);
        QVERIFY(!h.item->server());
        QTest::qWait(timeoutMs + 80);
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.log->made.size(), 0);
        QCOMPARE(h.browsesSeen(), QStringList{});
    }

    // After a timed-out request, the next one withdraws the old registration, opens a new
    // listener, publishes it and builds a second browser.
    void secondRequestStartsAFreshProbe()
    {
        Harness h;
        h.request();
        QTRY_COMPARE(h.log->made.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(h.completions, 1, 10000); // the timeout's answer
        const QPointer<PXFakePublication> first = h.current();
        const quint16 firstPort = h.log->services.first().port;

        h.request();
        QVERIFY(!first); // the earlier registration was withdrawn first
        QTRY_COMPARE(h.log->made.size(), 2);
        QCOMPARE(h.log->services.last().port, quint16(*h.item->server()->listenPort()));
        // The old port must be closed, unless the new listener happened to get the same port
        // number.
        QVERIFY(!acceptsConnections(firstPort) || firstPort == h.log->services.last().port);
        QTRY_COMPARE(h.browses->made, 2);

        h.current()->answer(Outcome::published);
        settle();
        QCOMPARE(h.completions, 2);
        QCOMPARE(h.item->status(), Status::authorized);
    }

    // A second request during a running probe shares it: one publication, and both callbacks run
    // on the one failed answer.
    void overlappingRequestsShareOneProbe()
    {
        Harness h;
        int second = 0;
        h.request();
        h.item->request([&second] { ++second; });
        QTRY_COMPARE(h.log->made.size(), 1);
        h.current()->answer(Outcome::failed);
        settle();
        QCOMPARE(h.completions, 1);
        QCOMPARE(second, 1);
        QCOMPARE(h.item->status(), Status::denied);
        QCOMPARE(h.log->made.size(), 1);
    }

    void unansweredProbeIsClosedAtLast()
    {
        // A 500 ms listener lifetime, longer than the 150 ms answer timeout.
        Harness h(PXNetworkServer::Endpoint::wild(), 500);
        // Whether the listener still stood when the timeout answered, seen at that moment: a busy
        // machine may run the lifetime's end in the same turn.
        bool listeningAtAnswer = false;
        // Records whether the listener existed when the callback ran, since it may already be
        // closed by the time the test looks.
        h.item->request([&] {
            ++h.completions;
            listeningAtAnswer = h.item->server() != nullptr;
        });
        QTRY_COMPARE(h.log->made.size(), 1);
        const quint16 port = h.log->services.first().port;
        QTRY_COMPARE_WITH_TIMEOUT(h.completions, 1, 10000);
        QVERIFY(listeningAtAnswer);
        // The timeout answered but left the listener up; the lifetime then closes it and the
        // service, without a second completion.
        QTRY_VERIFY_WITH_TIMEOUT(!h.item->server(), 10000);
        QVERIFY(!h.item->service());
        QVERIFY(!acceptsConnections(port));
        QCOMPARE(h.completions, 1);
        QCOMPARE(h.item->status(), Status::notDetermined);
    }

    // refresh learns nothing, so subscribers see only the initial value.
    void refreshLearnsNothing()
    {
        Harness h;
        QList<Status> seen;
        QObject context;
        h.item->subscribe(&context, [&seen](Status s) { seen.append(s); });
        h.item->refresh();
        QCOMPARE(seen, QList<Status>{Status::notDetermined});
    }
};

QTEST_GUILESS_MAIN(tst_PXNetwork2PermissionItem)
#include "tst_PXNetwork2PermissionItem.moc"
