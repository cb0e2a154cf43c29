// pxscan: runs one whole scan with the real probes, headless, and prints the final snapshot as
// JSON with the scan's timings. A tool for labs and benchmarks, not part of the application: it
// sends real probe traffic, so it refuses to run outside a network namespace of its own.
//
//   pxscan [--out FILE] [--window-ms N] [--verbose]

#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXPresentationStream.h"
#include "Pexora/engine/PXRealScanProbes.h"
#include "Pexora/engine/PXScanner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

// readlink writes no terminator, so the returned length is used directly; one byte is held back
// from the buffer, capping a target at 255 bytes, and failure or an empty target yields an empty
// string.
QString linkTarget(const char *path)
{
    char buffer[256];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n > 0 ? QString::fromLocal8Bit(buffer, n) : QString();
}

// Compares this process's network namespace link with that of process 1: equal targets or an
// unreadable own link refuse; when only process 1's link is unreadable, falls back to the
// interface check. Each refusal sets *why before returning false.
bool inOwnNetworkNamespace(QString *why)
{
    const QString self = linkTarget("/proc/self/ns/net");
    const QString init = linkTarget("/proc/1/ns/net");
    if (self.isEmpty()) {
        *why = QStringLiteral("cannot read /proc/self/ns/net");
        return false;
    }
    if (self == init) {
        *why = QStringLiteral("refusing to scan: this is the machine's own network namespace; run inside one of "
                              "your own (for example tests/netns-run)");
        return false;
    }
    if (init.isEmpty()) {
        // Where /proc/1 is hidden, a namespace of one's own is one that holds nothing but loopback
        // and the interfaces a lab made ("px" names).
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
            if (!(i.flags() & QNetworkInterface::IsLoopBack) && !i.name().startsWith(QLatin1String("px"))) {
                *why = QStringLiteral("refusing to scan: /proc/1/ns/net cannot be compared and this namespace "
                                      "holds interface %1, which no lab made")
                           .arg(i.name());
                return false;
            }
        }
    }
    return true;
}

// Only the device status is reported; "none" means the snapshot has no device entry.
QString statusText(const PXScannerPresentation &p)
{
    const auto it = p.statusByType.constFind(PXScannerItemType::device);
    if (it == p.statusByType.constEnd())
        return QStringLiteral("none");
    switch (it->kind()) {
    case PXScanStatus::Case::scanning:
        return QStringLiteral("scanning");
    case PXScanStatus::Case::found:
        return QStringLiteral("found");
    case PXScanStatus::Case::idle:
        return QStringLiteral("idle");
    case PXScanStatus::Case::error:
        return QStringLiteral("error");
    }
    // Reached only if kind() returns a value outside the four cases above.
    return QString();
}

// MAC, vendor and hostname are written only when the record has them, so absent fields are left
// out of the JSON rather than written as null.
QJsonObject recordJson(const PXDeviceRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), r.id());
    o.insert(QStringLiteral("name"), r.name());
    o.insert(QStringLiteral("verdict"), PXDeviceClassifications::rawValue(r.classification()));
    o.insert(QStringLiteral("confidence"), r.confidence());
    QJsonArray evidence;
    for (const PXDeviceEvidence &e : r.evidence())
        evidence.append(e.toJsonObject());
    o.insert(QStringLiteral("evidence"), evidence);
    o.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(r.addrs()));
    if (const auto mac = r.macAddress())
        o.insert(QStringLiteral("macAddress"), *mac);
    if (const auto vendor = r.vendor())
        o.insert(QStringLiteral("vendor"), *vendor);
    if (const auto host = r.hostname())
        o.insert(QStringLiteral("hostname"), *host);
    o.insert(QStringLiteral("sources"), QJsonArray::fromStringList(r.sourceTypes()));
    return o;
}

// Follows one scan through its presentation stream, timing each snapshot against a clock started
// at startScan, and on the first idle or error status writes the JSON and ends the event loop.
class Driver : public QObject
{
public:
    Driver(PXScanner &scanner, QString out)
        : m_scanner(scanner)
        , m_out(std::move(out))
    {
    }

    void run()
    {
        // The stream and its connection exist before startScan is called, and the clock starts
        // just before it, so every snapshot of this scan is seen and timed from the scan's start.
        m_stream = m_scanner.presentations();
        connect(m_stream.get(), &PXPresentationStream::available, this, [this] {
            // take() may yield nothing for a signal, in which case there is nothing to handle.
            if (auto p = m_stream->take())
                receive(*p);
        });
        m_scanID = QUuid::createUuid();
        m_clock.start();
        m_scanner.startScan(m_scanID);
    }

private:
    void receive(const PXScannerPresentation &p)
    {
        // Snapshots belonging to any other scan id are ignored.
        if (p.scanID != m_scanID)
            return;
        const qint64 now = m_clock.elapsed();
        // Stays -1 until a second snapshot arrives; snapshots at 100, 350 and 420 ms give gaps of
        // 250 and 70, so the minimum is 70.
        if (m_lastSnapshotAt >= 0)
            m_minInterval = m_minInterval < 0 ? now - m_lastSnapshotAt : qMin(m_minInterval, now - m_lastSnapshotAt);
        m_lastSnapshotAt = now;
        ++m_snapshots;
        // Set once, at the first snapshot whose three counts sum to more than zero.
        if (m_firstDevice < 0 && p.cameras + p.possible + p.other > 0)
            m_firstDevice = now;
        for (const PXScannerItemPtr &item : p.itemsByID) {
            if (const auto *r = dynamic_cast<const PXDeviceRecord *>(item.get())) {
                for (const QString &a : r->addrs()) {
                    // Only the first sighting of an address is kept, so later snapshots never move
                    // its time forward.
                    if (!m_firstSeen.contains(a))
                        m_firstSeen.insert(a, now);
                }
            }
        }
        const QString status = statusText(p);
        if (status == QLatin1String("idle") || status == QLatin1String("error"))
            finish(p, now);
    }

    // Walks the rows in section order and keeps only those backed by a PXDeviceRecord. lastHost is
    // the latest first-seen time among the final records' addresses; an address with no recorded
    // sighting counts as seen now, so if three addresses were first seen at 40, 90 and 300 ms,
    // lastHost is 300.
    void finish(const PXScannerPresentation &p, qint64 now)
    {
        QJsonArray records;
        qint64 lastHost = -1;
        QJsonObject firstSeen;
        for (const PXScannerSection &section : p.sections) {
            for (const PXScannerRow &row : section.rows) {
                const auto *r = dynamic_cast<const PXDeviceRecord *>(p.itemsByID.value(row.id).get());
                if (!r)
                    continue;
                records.append(recordJson(*r));
                for (const QString &a : r->addrs()) {
                    lastHost = qMax(lastHost, m_firstSeen.value(a, now));
                    firstSeen.insert(a, m_firstSeen.value(a, now));
                }
            }
        }
        QJsonObject counts{{QStringLiteral("cameras"), p.cameras}, {QStringLiteral("possible"), p.possible},
                           {QStringLiteral("other"), p.other}};
        QJsonObject timings{{QStringLiteral("firstDeviceMs"), m_firstDevice},
                            {QStringLiteral("lastHostFirstSeenMs"), lastHost},
                            {QStringLiteral("completionMs"), now},
                            {QStringLiteral("snapshots"), m_snapshots},
                            {QStringLiteral("minSnapshotIntervalMs"), m_minInterval}};
        QJsonObject root{{QStringLiteral("scanID"), p.scanID.toString(QUuid::WithoutBraces)},
                         {QStringLiteral("deviceStatus"), statusText(p)},
                         {QStringLiteral("scanIncomplete"), p.scanIncomplete},
                         {QStringLiteral("counts"), counts},
                         {QStringLiteral("records"), records},
                         {QStringLiteral("timings"), timings},
                         {QStringLiteral("hostFirstSeenMs"), firstSeen}};
        const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
        // No --out value, or "-", means the JSON goes to stdout.
        if (m_out.isEmpty() || m_out == QLatin1String("-")) {
            std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
            std::fflush(stdout);
        } else {
            QFile file(m_out);
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
                std::fprintf(stderr, "pxscan: cannot write %s\n", qPrintable(m_out));
        }
        // Destroying the stream also removes its connection to this Driver, so no snapshot reaches
        // receive after the exit is requested.
        m_stream.reset();
        // Exit code 3 marks a scan that ended incomplete; a complete one exits with 0.
        QCoreApplication::exit(p.scanIncomplete ? 3 : 0);
    }

    PXScanner &m_scanner;
    const QString m_out;
    std::unique_ptr<PXPresentationStream> m_stream;
    QUuid m_scanID;
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_firstSeen;
    qint64 m_firstDevice = -1;
    qint64 m_lastSnapshotAt = -1;
    qint64 m_minInterval = -1;
    int m_snapshots = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pxscan"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one scan and prints its final snapshot as JSON."));
    parser.addHelpOption();
    QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")}, QStringLiteral("Write the JSON to FILE."),
                           QStringLiteral("FILE"));
    QCommandLineOption window(QStringLiteral("window-ms"), QStringLiteral("Observation window in milliseconds."),
                              QStringLiteral("N"));
    QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("Print the engine's and the probes' diagnostic lines."));
    parser.addOption(out);
    parser.addOption(window);
    parser.addOption(verbose);
    parser.process(app);
    // Without --verbose, debug output of every pexora category is turned off.
    if (!parser.isSet(verbose))
        QLoggingCategory::setFilterRules(QStringLiteral("pexora.*.debug=false"));

    QString why;
    if (!inOwnNetworkNamespace(&why)) {
        std::fprintf(stderr, "pxscan: %s\n", qPrintable(why));
        // Exit code 2 means the namespace check refused to scan and no probe was sent.
        return 2;
    }

    PXScanner::Config config;
    if (parser.isSet(window))
        config.observationWindow = std::chrono::milliseconds(parser.value(window).toLongLong());
    PXScanner::Handle scanner = PXScanner::create(std::make_shared<PXRealScanProbes>(), config);
    Driver driver(*scanner, parser.value(out));
    // run() is queued to the start of the event loop, so the first snapshot cannot arrive before
    // app.exec() is running.
    QTimer::singleShot(0, &driver, [&driver] { driver.run(); });
    // A scan ends on its own; this only bounds a scan that something keeps from ending.
    QTimer::singleShot(120000, &app, [] {
        std::fprintf(stderr, "pxscan: the scan did not complete\n");
        QCoreApplication::exit(4);
    });
    const int code = app.exec();
    scanner.reset();
    return code;
}
