#include "Pexora/probes/PXRtspProbe.h"

#include "PXTcpActiveOpens.h"
#include "PXTestLab.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <memory>

using Result = PXRtspProbe::Result;
using namespace std::chrono_literals;

namespace {

constexpr int absent = -1;

struct Outcome {
    int calls = 0;
    std::optional<Result> result;
    qint64 elapsed = -1;
};

} // namespace

// The RTSP probe against real peers in a lab: GStreamer's RTSP server (video, audio only, behind
// authentication), odd responders, a host that drops everything, and targets that are not local.
class tst_PXRtspProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void probe_data();
    void probe();
    void refusedBeforeAnyPacket_data();
    void refusedBeforeAnyPacket();
    void zeroLimit();
    void cancel();
    void contextGone();
    void scannerPortsAtOnce();

private:
    std::shared_ptr<Outcome> start(const QString &address, quint16 port, std::chrono::milliseconds limit,
                                   PXRtspProbe::Handle *handle = nullptr, QObject *context = nullptr);
    std::shared_ptr<Outcome> run(const QString &address, quint16 port, std::chrono::milliseconds limit);

    std::unique_ptr<PXTestLab> m_lab;
};

std::shared_ptr<Outcome> tst_PXRtspProbe::start(const QString &address, quint16 port, std::chrono::milliseconds limit,
                                                PXRtspProbe::Handle *handle, QObject *context)
{
    auto outcome = std::make_shared<Outcome>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const PXRtspProbe::Handle h = PXRtspProbe::probeRtsp(address, port, limit, context ? context : this,
                                                         [outcome, clock](std::optional<Result> result) {
                                                             ++outcome->calls;
                                                             outcome->result = std::move(result);
                                                             outcome->elapsed = clock->elapsed();
                                                         });
    if (handle)
        *handle = h;
    return outcome;
}

std::shared_ptr<Outcome> tst_PXRtspProbe::run(const QString &address, quint16 port, std::chrono::milliseconds limit)
{
    auto outcome = start(address, port, limit);
    if (!QTest::qWaitFor([&] { return outcome->calls > 0; }, int(limit.count()) + 3000))
        qWarning("the probe did not end");
    QTest::qWait(30); // a second report would show here
    return outcome;
}

void tst_PXRtspProbe::initTestCase()
{
    m_lab = std::make_unique<PXTestLab>();
    QVERIFY2(m_lab->setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                          QStringLiteral("fd77::1/64")),
             qPrintable(m_lab->errorString()));
    const QString dir = QStringLiteral(PX_SOURCE_DIR "/tests/probes/");

    const PXTestLab::Host *cam = m_lab->addHost({QStringLiteral("cam"), QStringLiteral("10.77.0.10/24")});
    QVERIFY(cam);
    QVERIFY(m_lab->start(*cam,
                         {PXTestLab::python(), dir + QStringLiteral("rtsp_gst_server.py"), QStringLiteral("554"),
                          QStringLiteral("8554"), QStringLiteral("10554")},
                         m_lab->workDir() + QStringLiteral("/gst.log")));

    const PXTestLab::Host *odd = m_lab->addHost(
        {QStringLiteral("odd"), QStringLiteral("10.77.0.20/24"), QString(), QStringLiteral("fd77::20/64")});
    QVERIFY(odd);
    QVERIFY(m_lab->start(*odd,
                         {PXTestLab::python(), dir + QStringLiteral("rtsp_responder.py"), QStringLiteral("::"),
                          QStringLiteral("7001:noreason"), QStringLiteral("7002:lowercase"),
                          QStringLiteral("7003:http"), QStringLiteral("7004:silent"),
                          QStringLiteral("7005:oversized"), QStringLiteral("7006:chunked"),
                          QStringLiteral("7007:abc"), QStringLiteral("7008:echo"), QStringLiteral("7009:close"),
                          QStringLiteral("7010:badutf8")},
                         m_lab->workDir() + QStringLiteral("/responder.log")));

    // A host whose answers never come back: its route to us is a black hole.
    const PXTestLab::Host *mute = m_lab->addHost({QStringLiteral("mute"), QStringLiteral("10.77.0.30/24")});
    QVERIFY(mute);
    QCOMPARE(m_lab->runInHost(*mute, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                      QStringLiteral("blackhole"), QStringLiteral("10.77.0.1/32")}),
             0);

    // Reachable over the bridge but outside every subnet of ours, so not local.
    const PXTestLab::Host *far = m_lab->addHost({QStringLiteral("far"), QStringLiteral("10.78.0.5/24")});
    QVERIFY(far);
    QCOMPARE(m_lab->runInHost(*far, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                     QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), QStringLiteral("eth0")}),
             0);
    QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                             QStringLiteral("10.78.0.0/24"), QStringLiteral("dev"), m_lab->selfInterface()}),
             0);
    QVERIFY(m_lab->start(*far, {PXTestLab::python(), dir + QStringLiteral("rtsp_responder.py"), QStringLiteral("::"),
                                QStringLiteral("554:echo")}));

    for (quint16 port : {554, 8554, 10554})
        QVERIFY2(m_lab->waitForTcp(QStringLiteral("10.77.0.10"), port), "RTSP server did not start");
    QVERIFY(m_lab->waitForTcp(QStringLiteral("10.77.0.20"), 7010));
    QVERIFY(m_lab->waitForTcp(QStringLiteral("fd77::20"), 7008));
    QVERIFY(m_lab->waitForTcp(QStringLiteral("10.78.0.5"), 554));
}

void tst_PXRtspProbe::cleanupTestCase()
{
    m_lab.reset();
}

void tst_PXRtspProbe::probe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("publicHeader");
    QTest::addColumn<bool>("atLimit");

    const QString cam = QStringLiteral("10.77.0.10");
    const QString odd = QStringLiteral("10.77.0.20");
    const QString gst = QStringLiteral("GStreamer RTSP server");
    const QString none;

    QTest::newRow("video stream") << cam << 554 << 2000 << true << 200 << true << gst << none << false;
    QTest::newRow("audio only") << cam << 8554 << 2000 << true << 200 << false << gst << none << false;
    QTest::newRow("authentication") << cam << 10554 << 2000 << true << 401 << false << gst << none << false;
    QTest::newRow("no reason phrase") << odd << 7001 << 2000 << true << 200 << false << QStringLiteral("NoReason/1")
                                      << QStringLiteral("OPTIONS, DESCRIBE") << false;
    QTest::newRow("lower-case status") << odd << 7002 << 2000 << true << 200 << false << QStringLiteral("Lower/1")
                                       << none << false;
    QTest::newRow("HTTP server") << odd << 7003 << 2000 << false << absent << false << none << none << false;
    QTest::newRow("accepts, never answers") << odd << 7004 << 600 << false << absent << false << none << none << true;
    QTest::newRow("oversized") << odd << 7005 << 2000 << true << 200 << false << QStringLiteral("Big/1") << none
                               << false;
    QTest::newRow("body in pieces") << odd << 7006 << 2000 << true << 200 << true << none << none << false;
    QTest::newRow("status not a number") << odd << 7007 << 2000 << true << absent << false << QStringLiteral("Abc/1")
                                         << none << false;
    QTest::newRow("IPv4 request line") << odd << 7008 << 2000 << true << 200 << false
                                       << QStringLiteral("DESCRIBE rtsp://10.77.0.20:7008/ RTSP/1.0") << none << false;
    QTest::newRow("IPv6 request line") << QStringLiteral("fd77::20") << 7008 << 2000 << true << 200 << false
                                       << QStringLiteral("DESCRIBE rtsp://[fd77::20]:7008/ RTSP/1.0") << none << false;
    QTest::newRow("IPv6 bracketed") << QStringLiteral("[fd77::20]") << 7008 << 2000 << true << 200 << false
                                    << QStringLiteral("DESCRIBE rtsp://[fd77::20]:7008/ RTSP/1.0") << none << false;
    QTest::newRow("closes after OPTIONS") << odd << 7009 << 2000 << true << 200 << false << QStringLiteral("Closer/1")
                                          << QStringLiteral("OPTIONS") << false;
    // Malformed text never makes a whole reply, so the probe reads on until the limit.
    QTest::newRow("not UTF-8") << odd << 7010 << 600 << false << absent << false << none << none << true;
    QTest::newRow("closed port") << odd << 7999 << 2000 << false << absent << false << none << none << false;
    QTest::newRow("never ready") << QStringLiteral("10.77.0.30") << 554 << 600 << false << absent << false << none
                                 << none << true;
}

void tst_PXRtspProbe::probe()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(int, limit);
    QFETCH(bool, hasResult);
    QFETCH(int, status);
    QFETCH(bool, hasVideo);
    QFETCH(QString, server);
    QFETCH(QString, publicHeader);
    QFETCH(bool, atLimit);

    const auto outcome = run(address, quint16(port), std::chrono::milliseconds(limit));
    qInfo("ended after %lld ms", outcome->elapsed);
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(outcome->result.has_value(), hasResult);
    if (atLimit)
        QVERIFY2(outcome->elapsed >= limit, qPrintable(QString::number(outcome->elapsed)));
    else
        QVERIFY2(outcome->elapsed < limit, qPrintable(QString::number(outcome->elapsed)));
    QVERIFY2(outcome->elapsed < limit + 500, qPrintable(QString::number(outcome->elapsed)));
    if (!hasResult)
        return;

    const Result &result = *outcome->result;
    QCOMPARE(result.address, address);
    QCOMPARE(result.port, quint16(port));
    QCOMPARE(result.statusCode, status == absent ? std::nullopt : std::optional<int>(status));
    QCOMPARE(result.hasVideo, hasVideo);
    QCOMPARE(result.server(), server.isNull() ? std::nullopt : std::optional<QString>(server));
    QCOMPARE(result.headers.value(QStringLiteral("public"), QString()), publicHeader);
    QVERIFY(PXRtspProbe::isRtspReply(result.responsePrefix));
    if (QByteArray(QTest::currentDataTag()) == "oversized") {
        // The OPTIONS reply, cut: 16384 characters, each CRLF pair being one.
        const QString head = QStringLiteral("RTSP/1.0 200 OK\r\nServer: Big/1\r\nContent-Length: 100000000\r\n\r\n");
        const qsizetype characters = head.size() - head.count(QStringLiteral("\r\n"));
        QCOMPARE(result.responsePrefix, head + QString(PXRtspProbe::prefixCharacters - characters, QLatin1Char('x')));
    }
}

void tst_PXRtspProbe::refusedBeforeAnyPacket_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1") << 5554;
    QTest::newRow("localhost") << QStringLiteral("localhost") << 5554;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << 5554;
    QTest::newRow("empty") << QString() << 5554;
    QTest::newRow("reachable, other subnet") << QStringLiteral("10.78.0.5") << 554;
    QTest::newRow("global IPv6") << QStringLiteral("2001:db8::1") << 554;
    QTest::newRow("public IPv4") << QStringLiteral("192.0.2.1") << 554;
}

void tst_PXRtspProbe::refusedBeforeAnyPacket()
{
    QFETCH(QString, address);
    QFETCH(int, port);

    QTcpServer loopback;
    QVERIFY(loopback.listen(QHostAddress::Any, 5554));
    const qint64 before = tcpActiveOpens();
    QVERIFY(before >= 0);

    const auto outcome = run(address, quint16(port), 2s);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->result);
    QVERIFY(outcome->elapsed < 500);
    QCOMPARE(tcpActiveOpens(), before);
    QVERIFY(!loopback.hasPendingConnections());
}

void tst_PXRtspProbe::zeroLimit()
{
    const qint64 before = tcpActiveOpens();
    const auto outcome = run(QStringLiteral("10.77.0.10"), 554, 0ms);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->result);
    QCOMPARE(tcpActiveOpens(), before);
}

void tst_PXRtspProbe::cancel()
{
    PXRtspProbe::Handle handle;
    const auto outcome = start(QStringLiteral("10.77.0.20"), 7004, 5s, &handle);
    QVERIFY(handle.isRunning());
    QTest::qWait(200);
    QCOMPARE(outcome->calls, 0);
    handle.cancel();
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!outcome->result);
    QTest::qWait(50);
    QCOMPARE(outcome->calls, 1);
    QVERIFY(!handle.isRunning());
    handle.cancel(); // after the end: nothing
    QCOMPARE(outcome->calls, 1);
}

void tst_PXRtspProbe::contextGone()
{
    auto context = std::make_unique<QObject>();
    PXRtspProbe::Handle handle;
    const auto outcome = start(QStringLiteral("10.77.0.20"), 7004, 600ms, &handle, context.get());
    QTest::qWait(100);
    context.reset();
    QTest::qWait(800);
    QCOMPARE(outcome->calls, 0);
    QVERIFY(!handle.isRunning());
}

void tst_PXRtspProbe::scannerPortsAtOnce()
{
    // As a scan probes one host: the usual streaming ports at once, 2 seconds each.
    const QList<quint16> ports = {554, 8554, 10554, 7070, 7447};
    QList<std::shared_ptr<Outcome>> outcomes;
    QElapsedTimer clock;
    clock.start();
    for (quint16 port : ports)
        outcomes.append(start(QStringLiteral("10.77.0.10"), port, 2s));
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto &o) { return o->calls > 0; }); },
        5000));
    QVERIFY(clock.elapsed() < 2500);
    QList<quint16> answered;
    for (const auto &outcome : outcomes) {
        QCOMPARE(outcome->calls, 1);
        if (outcome->result)
            answered.append(outcome->result->port);
    }
    std::sort(answered.begin(), answered.end());
    QCOMPARE(answered, (QList<quint16>{554, 8554, 10554}));
}

QTEST_GUILESS_MAIN(tst_PXRtspProbe)
#include "tst_PXRtspProbe.moc"
