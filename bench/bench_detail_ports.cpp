// The detail screen's extended port scan, timed against nmap's connect scan of the same ports in
// the same lab: one host whose closed ports answer with a reset, one that drops every answer.
// Run inside a network namespace of its own (bench/detail_ports.sh does that).
//
//   bench_detail_ports [--window N] [--runs N] [--skip-silent] [--no-nmap]
#include "Pexora/detail/PXPortScan.h"

#include "PXTestLab.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QString resetHost = QStringLiteral("10.77.0.20");
const QString silentHost = QStringLiteral("10.77.0.30");
// Passed as arguments to the reset host's Python listener; the benchmark's opening comment says
// the host's other ports answer with a reset.
const QList<int> listening{21, 80, 554, 3306, 8080, 9100, 37777};

struct Outcome {
    // -1 when nmap exits with a non-zero code; that value then sorts first in median().
    qint64 ms = -1;
    QList<int> open;
    double meanProbeMs = 0; // from asking for a probe to its answer
    double firstProbeMs = 0; // from the start of the scan: the wait for the scan policy's budget
};

// Runs one extended scan and spins a local event loop until loadingChanged(false). A window above
// 0 replaces the config's budget with a ready future of that many probes; 0 keeps the default. The
// probe hook wraps PXPortScanner::probePort to time each probe, and its counters live in
// shared_ptrs so every copy of the hook and of its completion adds to the same totals.
Outcome scanOnce(const QString &host, int window)
{
    PXPortScan::Config config;
    if (window > 0)
        config.budget = [window] { return QtFuture::makeReadyFuture(window); };
    auto probeClock = std::make_shared<QElapsedTimer>();
    probeClock->start();
    auto probeTotal = std::make_shared<std::pair<qint64, qint64>>(0, 0); // ns, count
    auto firstProbe = std::make_shared<qint64>(-1);
    config.probe = [probeClock, probeTotal, firstProbe](const QString &h, quint16 port, std::chrono::milliseconds timeout,
                                                        QObject *context, PXPortScanner::Completion completion) {
        const qint64 asked = probeClock->nsecsElapsed();
        // Only the first probe sets this, so firstProbeMs is the wait from just before the scan
        // started until the policy let a probe out.
        if (*firstProbe < 0)
            *firstProbe = asked;
        return PXPortScanner::probePort(h, port, timeout, context, [=](bool open) {
            probeTotal->first += probeClock->nsecsElapsed() - asked;
            ++probeTotal->second;
            completion(open);
        });
    };
    PXPortScan scan(nullptr, [host] { return std::optional<QString>(host); }, config);
    QEventLoop loop;
    QObject::connect(&scan, &PXPortScan::loadingChanged, &loop, [&loop](bool loading) {
        if (!loading)
            loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    scan.startExtendedScan();
    // quit() before exec() does not stop a later exec(), so a scan that has already finished must
    // not enter the loop.
    if (scan.isLoading())
        loop.exec();
    Outcome outcome;
    outcome.ms = clock.elapsed();
    for (const OpenPort &p : scan.openPorts())
        outcome.open.append(p.port);
    // Guards the division when no probe completed. firstProbeMs still becomes -1e-6 when none was
    // asked.
    if (probeTotal->second > 0)
        outcome.meanProbeMs = double(probeTotal->first) / double(probeTotal->second) / 1e6;
    outcome.firstProbeMs = double(*firstProbe) / 1e6;
    return outcome;
}

// Connect scan with no DNS and no host discovery, grepable output on stdout. The time counts only
// when nmap exits with 0.
Outcome nmapOnce(const QString &host, const QString &portList)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    const int rc = PXTestLab::run({QStringLiteral("nmap"), QStringLiteral("-n"), QStringLiteral("-Pn"),
                                   QStringLiteral("-sT"), QStringLiteral("-T4"), QStringLiteral("-p"), portList,
                                   QStringLiteral("-oG"), QStringLiteral("-"), host},
                                  &output, 600000);
    Outcome outcome;
    outcome.ms = rc == 0 ? clock.elapsed() : -1;
    // Grepable output: "Ports: 21/open/tcp//ftp///, 80/open/..."
    const qsizetype at = output.indexOf("Ports: ");
    if (at >= 0) {
        // From "…Ports: 21/open/tcp//ftp///, 80/open/…\n", this takes the text after the
        // 7-character label up to the newline; with no newline the length is negative and mid()
        // takes the rest. The entry "21/open/tcp//ftp///" then splits into fields[0] "21" and
        // fields[1] "open".
        const QByteArray ports = output.mid(at + 7, output.indexOf('\n', at) - at - 7);
        for (const QByteArray &entry : ports.split(',')) {
            const QList<QByteArray> fields = entry.trimmed().split('/');
            if (fields.size() > 1 && fields[1] == "open")
                outcome.open.append(fields[0].toInt());
        }
    }
    return outcome;
}

// Takes the upper middle value for even counts: {9,1,5,3} sorts to {1,3,5,9} and index 2 gives 5.
// An empty list gives -1.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

// Comma-separated with no spaces, the form nmap's -p takes.
QString joined(const QList<int> &ports)
{
    QStringList parts;
    for (int p : ports)
        parts.append(QString::number(p));
    return parts.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption windowOption(QStringLiteral("window"), QStringLiteral("Probes in flight (0: the scan policy's)."),
                                          QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per host (median reported)."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption skipSilentOption(QStringLiteral("skip-silent"), QStringLiteral("Only the reset host."));
    const QCommandLineOption noNmapOption(QStringLiteral("no-nmap"), QStringLiteral("Do not run nmap."));
    parser.addOptions({windowOption, runsOption, skipSilentOption, noNmapOption});
    parser.process(app);
    // A non-numeric --window reads as 0, which means the scan policy's budget. --runs is clamped
    // to at least 1.
    const int window = parser.value(windowOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QString why;
    // Exits with 2, apart from the setup failures' 1, before any lab host or address is created.
    if (!PXTestLab::isIsolatedNamespace(&why)) {
        std::fprintf(stderr, "refusing to run outside a namespace of its own: %s\n", qPrintable(why));
        return 2;
    }
    PXTestLab lab;
    if (!lab.setUp()) {
        std::fprintf(stderr, "lab: %s\n", qPrintable(lab.errorString()));
        return 1;
    }
    // Binds every port given as an argument and sleeps for an hour so the sockets stay open while
    // the runs go on.
    const QString listen = QStringLiteral(
        "import socket,sys,time\n"
        "ss=[]\n"
        "for p in sys.argv[1:]:\n"
        "  s=socket.socket(); s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
        "  s.bind(('0.0.0.0',int(p))); s.listen(128); ss.append(s)\n"
        "time.sleep(3600)\n");
    QStringList argvListen{PXTestLab::python(), QStringLiteral("-c"), listen};
    for (int p : listening)
        argvListen.append(QString::number(p));
    const PXTestLab::Host *reset = lab.addHost({QStringLiteral("reset"), resetHost + QStringLiteral("/24")});
    // Port 80 is in `listening`, so a connection to it shows the listener is up before any timing
    // starts.
    if (!reset || !lab.start(*reset, argvListen) || !lab.waitForTcp(resetHost, 80)) {
        std::fprintf(stderr, "no reset host\n");
        return 1;
    }
    const PXTestLab::Host *silent = lab.addHost({QStringLiteral("silent"), silentHost + QStringLiteral("/24")});
    // runInHost must return 0. Any other code, or a host that could not be added, stops the
    // benchmark.
    if (!silent
        || lab.runInHost(*silent, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
                                   QStringLiteral("blackhole"), QStringLiteral("10.77.0.1/32")})
            != 0) {
        std::fprintf(stderr, "no silent host\n");
        return 1;
    }

    const QList<int> ports = PXPortScan::extendedProbePorts();
    const QString portList = joined(ports);
    std::printf("extended list: %lld ports; window: %s\n", qint64(ports.size()),
                window > 0 ? qPrintable(QString::number(window)) : "scan policy");

    struct Target {
        QString name;
        QString host;
    };
    QList<Target> targets{{QStringLiteral("reset"), resetHost}};
    if (!parser.isSet(skipSilentOption))
        targets.append({QStringLiteral("silent"), silentHost});
    for (const Target &t : targets) {
        QList<qint64> ours, theirs;
        Outcome last, lastNmap;
        // The silent host is scanned once whatever --runs says, so its median is that single run.
        const int n = t.name == QLatin1String("silent") ? 1 : runs;
        for (int i = 0; i < n; ++i) {
            last = scanOnce(t.host, window);
            ours.append(last.ms);
            if (!parser.isSet(noNmapOption)) {
                lastNmap = nmapOnce(t.host, portList);
                theirs.append(lastNmap.ms);
            }
        }
        // The time is the median over the runs. The open ports, budget wait and mean probe time
        // come from the last run only.
        std::printf("%-6s pexora %6lld ms  open [%s]  (budget %.1f ms, mean probe %.2f ms)\n", qPrintable(t.name),
                    median(ours), qPrintable(joined(last.open)), last.firstProbeMs, last.meanProbeMs);
        if (!parser.isSet(noNmapOption))
            std::printf("%-6s nmap   %6lld ms  open [%s]\n", qPrintable(t.name), median(theirs),
                        qPrintable(joined(lastNmap.open)));
    }
    return 0;
}
