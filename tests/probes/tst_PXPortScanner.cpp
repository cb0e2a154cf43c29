#include "Pexora/probes/PXPortScanner.h"

#include "PXTcpActiveOpens.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <sched.h>
#include <sys/mount.h>

using namespace std::chrono_literals;

namespace {

struct Outcome {
    int calls = 0;
    bool open = false;
    qint64 elapsed = -1;
};

// Host names for the test, seen only by this process: a mount namespace of its own with a hosts
// file bound over /etc/hosts. Must run before the process starts any thread.
bool privateHostsFile()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray path = "/tmp/pxhosts-" + QByteArray::number(QCoreApplication::applicationPid());
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::WriteOnly)
        || file.write("10.77.0.20 oddcam\nfd77::20 oddcam6\n10.78.0.5 faraway\n127.0.0.1 loopy\n"
                      "10.78.0.5 mixed\n10.77.0.20 mixed\n")
            < 0)
        return false;
    file.close();
    const bool bound = ::mount(path.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    QFile::remove(QString::fromLatin1(path)); // the bind keeps it alive
    return bound;
}

} // namespace

// The TCP port probe against a lab: open, closed (reset) and silent ports, names, targets that are
// not local, zero limits, cancellation and many probes in flight.
class tst_PXPortScanner : public QObject
{
    Q_OBJECT
public:
    explicit tst_PXPortScanner(bool hostNames)
        : m_hostNames(hostNames)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void probePort_data();
    void probePort();
    void refusedBeforeAnyPacket_data();
    void refusedBeforeAnyPacket();
    void zeroTimeout();
    void cancel();
    void contextGone();
    void slidingWindow();

private:
    std::shared_ptr<Outcome> start(const QString &host, quint16 port, std::chrono::milliseconds timeout,
                                   PXPortScanner::Handle *handle = nullptr, QObject *context = nullptr);
    std::shared_ptr<Outcome> run(const QString &host, quint16 port, std::chrono::milliseconds timeout);

    const bool m_hostNames;
    std::unique_ptr<PXTestLab> m_lab;
};

std::shared_ptr<Outcome> tst_PXPortScanner::start(const QString &host, quint16 port, std::chrono::milliseconds timeout,
                                                  PXPortScanner::Handle *handle, QObject *context)
{
    auto outcome = std::make_shared<Outcome>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const PXPortScanner::Handle h =
        PXPortScanner::probePort(host, port, timeout, context ? context : this, [outcome, clock](bool open) {
            ++outcome->calls;
            outcome->open = open;
            outcome->elapsed = clock->elapsed();
        });
    if (handle)
        *handle = h;
    return outcome;
}

std::shared_ptr<Outcome> tst_PXPortScanner::run(const QString &host, quint16 port, std::chrono::milliseconds timeout)
{
    auto outcome = start(host, port, timeout);
    if (!QTest::qWaitFor([&] { return outcome->calls > 0; }, int(timeout.count()) + 3000))
        qWarning("the probe did not end");
    QTest::qWait(30); // a second report would show here
    return outcome;
}

void tst_PXPortScanner::initTestCase()
{
    m_lab = std::make_unique<PXTestLab>();
    QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                          QStringLiteral("fd77::1/64")),
             qPrintable(m_lab->errorString()));
    const QString listen = QStringLiteral(
        "import socket,sys,time\n"
        "ss=[]\n"
        "for p in sys.argv[1:]:\n"
        "  s=socket.socket(socket.AF_INET6); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
        "  s.bind(('::',int(p))); s.listen(64); ss.append(s)\n"
        "time.sleep(3600)\n");

    const PXTestLab::Host *odd = m_lab->addHost(
        {QStringLiteral("odd"), QStringLiteral("10.77.0.20/24"), QString(), QStringLiteral("fd77::20/64")});
    QVERIFY(odd);
    QVERIFY(m_lab->start(*odd, {PXTestLab::python(), QStringLiteral("-c"), listen, QStringLiteral("8080"),
                                QStringLiteral("10022"), QStringLiteral("10037")}));

    // A host whose answers never come back: its route to us is a black hole. Port 8080 listens.
    const PXTestLab::Host *mute = m_lab->addHost({QStringLiteral("mute"), QStringLiteral("10.77.0.30/24")});
    QVERIFY(mute);
    QCOMPARE(m_lab->runInHost(*mute, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                      QStringLiteral("blackhole"), QStringLiteral("10.77.0.1/32")}),
             0);
    QVERIFY(m_lab->start(*mute, {PXTestLab::python(), QStringLiteral("-c"), listen, QStringLiteral("8080")}));

    // Reachable over the bridge but outside every subnet of ours, so not local.
    const PXTestLab::Host *far = m_lab->addHost({QStringLiteral("far"), QStringLiteral("10.78.0.5/24")});
    QVERIFY(far);
    QCOMPARE(m_lab->runInHost(*far, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                     QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), QStringLiteral("eth0")}),
             0);
    QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                             QStringLiteral("10.78.0.0/24"), QStringLiteral("dev"), m_lab->selfInterface()}),
             0);
    QVERIFY(m_lab->start(*far, {PXTestLab::python(), QStringLiteral("-c"), listen, QStringLiteral("8080")}));

    QVERIFY(m_lab->waitForTcp(QStringLiteral("10.77.0.20"), 8080));
    QVERIFY(m_lab->waitForTcp(QStringLiteral("fd77::20"), 8080));
    QVERIFY(m_lab->waitForTcp(QStringLiteral("10.78.0.5"), 8080));
}

void tst_PXPortScanner::cleanupTestCase()
{
    m_lab.reset();
}

void tst_PXPortScanner::probePort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("atTimeout");
    QTest::addColumn<bool>("needsNames");

    QTest::newRow("open") << QStringLiteral("10.77.0.20") << 8080 << true << false << false;
    QTest::newRow("closed, reset") << QStringLiteral("10.77.0.20") << 8081 << false << false << false;
    QTest::newRow("silent host") << QStringLiteral("10.77.0.30") << 8080 << false << true << false;
    QTest::newRow("no such host") << QStringLiteral("10.77.0.99") << 8080 << false << true << false;
    QTest::newRow("IPv6 open") << QStringLiteral("fd77::20") << 8080 << true << false << false;
    QTest::newRow("IPv6 bracketed") << QStringLiteral("[fd77::20]") << 8080 << true << false << false;
    QTest::newRow("IPv6 closed") << QStringLiteral("fd77::20") << 8081 << false << false << false;
    QTest::newRow("name, open") << QStringLiteral("oddcam") << 8080 << true << false << true;
    QTest::newRow("name, IPv6") << QStringLiteral("oddcam6") << 8080 << true << false << true;
    QTest::newRow("name, closed") << QStringLiteral("oddcam") << 8081 << false << false << true;
    QTest::newRow("name, a local address among others") << QStringLiteral("mixed") << 8080 << true << false << true;
    QTest::newRow("name that does not resolve") << QStringLiteral("nosuchcamera") << 8080 << false << false << true;
}

void tst_PXPortScanner::probePort()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, open);
    QFETCH(bool, atTimeout);
    QFETCH(bool, needsNames);
    if (needsNames && !m_hostNames)
        PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file (mount namespace refused)"));

    const int timeout = 800;
    const auto outcome = run(host, quint16(port), std::chrono::milliseconds(timeout));
    qInfo("ended after %lld ms", outcome->elapsed);
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->open, open);
    if (atTimeout)
        QVERIFY2(outcome->elapsed >= timeout, qPrintable(QString::number(outcome->elapsed)));
    else
        QVERIFY2(outcome->elapsed < timeout, qPrintable(QString::number(outcome->elapsed)));
    // A silent port costs the timeout and no more.
    QVERIFY2(outcome->elapsed < timeout + 300, qPrintable(QString::number(outcome->elapsed)));
}

void tst_PXPortScanner::refusedBeforeAnyPacket_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("needsNames");

    QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1") << 5080 << false;
    QTest::newRow("localhost") << QStringLiteral("localhost") << 5080 << false;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << 5080 << false;
    QTest::newRow("bracketed IPv6 loopback") << QStringLiteral("[::1]") << 5080 << false;
    QTest::newRow("empty") << QString() << 5080 << false;
    QTest::newRow("reachable, other subnet") << QStringLiteral("10.78.0.5") << 8080 << false;
    QTest::newRow("public IPv4") << QStringLiteral("192.0.2.1") << 80 << false;
    QTest::newRow("global IPv6") << QStringLiteral("2001:db8::1") << 80 << false;
    QTest::newRow("name of a loopback address") << QStringLiteral("loopy") << 5080 << true;
    QTest::newRow("name of a non-local address") << QStringLiteral("faraway") << 8080 << true;
}

void tst_PXPortScanner::refusedBeforeAnyPacket()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, needsNames);
    if (needsNames && !m_hostNames)
        PX_LAB_UNAVAILABLE(QStringLiteral("no private hosts file (mount namespace refused)"));

    QTcpServer loopback;
    QVERIFY(loopback.listen(QHostAddress::Any, 5080));
    const qint64 before = tcpActiveOpens();
    QVERIFY(before >= 0);

    const auto outcome = run(host, quint16(port), 2s);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->open);
    QVERIFY(outcome->elapsed < 500);
    QCOMPARE(tcpActiveOpens(), before);
    QVERIFY(!loopback.hasPendingConnections());
}

void tst_PXPortScanner::zeroTimeout()
{
    const qint64 before = tcpActiveOpens();
    const auto outcome = run(QStringLiteral("10.77.0.20"), 8080, 0ms);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->open);
    QCOMPARE(tcpActiveOpens(), before);
}

void tst_PXPortScanner::cancel()
{
    PXPortScanner::Handle handle;
    const auto outcome = start(QStringLiteral("10.77.0.30"), 8080, 5s, &handle);
    QTest::qWait(150);
    QCOMPARE(outcome->calls, 0);
    QVERIFY(handle.isRunning());
    handle.cancel();
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->open);
    QTest::qWait(50);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!handle.isRunning());
}

void tst_PXPortScanner::contextGone()
{
    auto context = std::make_unique<QObject>();
    PXPortScanner::Handle handle;
    const auto outcome = start(QStringLiteral("10.77.0.30"), 8080, 500ms, &handle, context.get());
    QTest::qWait(100);
    context.reset();
    QTest::qWait(700);
    QCOMPARE(outcome->calls, 0);
    QVERIFY(!handle.isRunning());
}

void tst_PXPortScanner::slidingWindow()
{
    // As the detail screen scans: 200 ports, at most 60 in flight, 0.4 seconds each.
    const int window = 60;
    QList<quint16> ports;
    for (int p = 10000; p < 10200; ++p)
        ports.append(quint16(p));
    QList<quint16> found;
    int next = 0;
    int inFlight = 0;
    int answered = 0;
    int mostInFlight = 0;
    std::function<void()> launch = [&] {
        while (inFlight < window && next < ports.size()) {
            const quint16 port = ports[next++];
            ++inFlight;
            mostInFlight = std::max(mostInFlight, inFlight);
            PXPortScanner::probePort(QStringLiteral("10.77.0.20"), port, 400ms, this, [&, port](bool open) {
                --inFlight;
                ++answered;
                if (open)
                    found.append(port);
                launch();
            });
        }
    };
    launch();
    QVERIFY(QTest::qWaitFor([&] { return answered == ports.size(); }, 60000));
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (QList<quint16>{10022, 10037}));
    // The window was full: the probes ran side by side. (How long that takes is the machine's
    // business; a busy one took 11 s where an idle one takes under 2.)
    QCOMPARE(mostInFlight, window);
}

int main(int argc, char **argv)
{
    const bool hostNames = privateHostsFile();
    QCoreApplication app(argc, argv);
    tst_PXPortScanner test(hostNames);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PXPortScanner.moc"
