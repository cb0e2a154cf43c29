/*
 * Tests the crash reporter by running pxcrashprobe as a child process, in two steps. A first run
 * crashes or exits in a chosen way and leaves files in a fresh temporary directory. A second run
 * in send mode starts a reporter over that same directory and prints what it found and sent.
 * init() gives every test function its own directory, and startProbe() passes that directory as
 * the probe's first argument. finishes() waits with the event loop running, so a PXFeedServer in
 * this process can answer the upload while the probe runs.
 */
#include "PXFeedServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

QString probePath()
{
    // PX_BINARY_DIR comes from the build, so the probe is run from the build tree.
    return QStringLiteral(PX_BINARY_DIR "/bin/pxcrashprobe");
}

QStringList reports(const QString &dir)
{
    // Names are sorted, so two listings compare equal when the same files remain.
    return QDir(dir).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
}

// Waits with the event loop running, so that the test's own server can answer meanwhile.
bool finishes(QProcess *process)
{
    // Gives up after 20 s and returns false while the process still runs.
    return QTest::qWaitFor([process] { return process->state() == QProcess::NotRunning; }, 20000);
}

QByteArray readReport(const QString &dir)
{
    const QStringList names = reports(dir);
    // Zero or several reports give an empty array, which fails every header check that follows.
    if (names.size() != 1)
        return {};
    QFile file(QDir(dir).filePath(names.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_PXCrashReporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    // The handler.
    void fatalSignalLeavesAReport_data();
    void fatalSignalLeavesAReport();
    void cleanRunLeavesNothing();

    // The next start.
    void reportIsSentAndRemoved();
    void refusedReportIsKept();
    void nothingIsSentInTestModeOrWithoutEndpoint_data();
    void nothingIsSentInTestModeOrWithoutEndpoint();
    void runningInstanceIsLeftAlone();
    void emptyFileOfAKilledRunIsRemoved();
    void onlyTheNewestReportsAreKept();

private:
    QProcess *startProbe(const QStringList &args);
    void crash(const QString &how);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_PXCrashReporter::init()
{
    // Replacing the pointer deletes the previous test's directory along with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QProcess *tst_PXCrashReporter::startProbe(const QStringList &args)
{
    // The process is parented to the test object, so it is deleted with the test object, not at
    // the end of each test function.
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Under the sanitizers, leave the fatal signals to the program's own handler.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
                              "allow_user_segv_handler=1:detect_leaks=0"));
    process->setProcessEnvironment(env);
    // The child's stderr goes to the test log, while stdout stays readable for the "ready" and
    // "sent" lines.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(probePath(), QStringList{m_dir->path()} + args);
    return process;
}

void tst_PXCrashReporter::crash(const QString &how)
{
    QProcess *probe = startProbe({how});
    QVERIFY(finishes(probe));
    // The reporter must let the crash end the process by its signal, not turn it into a normal
    // exit.
    QCOMPARE(probe->exitStatus(), QProcess::CrashExit);
}

void tst_PXCrashReporter::fatalSignalLeavesAReport_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("signal");
    // Signal numbers are the Linux ones; stack overflow shows as SIGSEGV as well.
    QTest::newRow("invalid access") << "segv" << QByteArray("signal: 11 SIGSEGV");
    QTest::newRow("abort") << "abort" << QByteArray("signal: 6 SIGABRT");
    QTest::newRow("arithmetic") << "fpe" << QByteArray("signal: 8 SIGFPE");
    QTest::newRow("bus error") << "bus" << QByteArray("signal: 7 SIGBUS");
    // Reported from the handler's own stack.
    QTest::newRow("stack overflow") << "overflow" << QByteArray("signal: 11 SIGSEGV");
}

void tst_PXCrashReporter::fatalSignalLeavesAReport()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, signal);
    crash(how);
    const QByteArray report = readReport(m_dir->path());
    // The report starts with a fixed title line and then the identity text the probe passed in its
    // config.
    QVERIFY2(report.startsWith("Pexora crash report\nidentifier: com.vornel.Pexora.test\nversion: 1.0.0 (1)\npid: "),
             report.constData());
    QVERIFY(report.contains("\nstarted: "));
    QVERIFY2(report.contains(signal), report.constData());
    QVERIFY(report.contains("\naddress: 0x"));
    QVERIFY(report.contains("\nbacktrace:\n"));
    QVERIFY(report.endsWith("end\n"));
}

void tst_PXCrashReporter::cleanRunLeavesNothing()
{
    QProcess *probe = startProbe({QStringLiteral("clean")});
    QVERIFY(finishes(probe));
    QCOMPARE(probe->exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe->exitCode(), 0);
    QVERIFY(reports(m_dir->path()).isEmpty());
}

void tst_PXCrashReporter::reportIsSentAndRemoved()
{
    crash(QStringLiteral("segv"));
    PXFeedServer server;
    // The reporter must post to the exact path of the endpoint it was given.
    QProcess *sender = startProbe({QStringLiteral("send"), server.url(QStringLiteral("/reports")).toString()});
    QVERIFY(finishes(sender));
    const QByteArray out = sender->readAllStandardOutput();
    QVERIFY2(out.contains("ready crashed"), out.constData());
    QVERIFY2(out.contains("sent 1 failed 0"), out.constData());
    // Exactly one request: the single report is sent once.
    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    QVERIFY(request.startsWith("POST /reports HTTP/1.1"));
    QVERIFY(request.contains("signal: 11 SIGSEGV"));
    QVERIFY(reports(m_dir->path()).isEmpty());
}

void tst_PXCrashReporter::refusedReportIsKept()
{
    crash(QStringLiteral("abort"));
    const QStringList before = reports(m_dir->path());
    PXFeedServer server;
    // A 503 reply counts as a failed send, and the report must stay untouched.
    server.status = 503;
    QProcess *sender = startProbe({QStringLiteral("send"), server.url().toString()});
    QVERIFY(finishes(sender));
    QVERIFY(sender->readAllStandardOutput().contains("sent 0 failed 1"));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(reports(m_dir->path()), before);
}

void tst_PXCrashReporter::nothingIsSentInTestModeOrWithoutEndpoint_data()
{
    QTest::addColumn<QStringList>("args");
    // ENDPOINT is replaced with the live server's address, so nothing is sent even though the
    // endpoint could answer.
    QTest::newRow("test mode") << QStringList{QStringLiteral("send"), QStringLiteral("ENDPOINT"), QStringLiteral("testmode")};
    // An empty endpoint string gives the probe an empty URL.
    QTest::newRow("no endpoint") << QStringList{QStringLiteral("send"), QString()};
    // An address in the documentation range; "failed 0" shows the reporter refuses plain http off
    // loopback without trying.
    QTest::newRow("endpoint off this machine over http")
        << QStringList{QStringLiteral("send"), QStringLiteral("http://192.0.2.1/reports")};
}

void tst_PXCrashReporter::nothingIsSentInTestModeOrWithoutEndpoint()
{
    QFETCH(QStringList, args);
    crash(QStringLiteral("segv"));
    const QStringList before = reports(m_dir->path());
    PXFeedServer server;
    args.replaceInStrings(QStringLiteral("ENDPOINT"), server.url().toString());
    QProcess *sender = startProbe(args);
    QVERIFY(finishes(sender));
    QVERIFY(sender->readAllStandardOutput().contains("sent 0 failed 0"));
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(reports(m_dir->path()), before);
}

void tst_PXCrashReporter::runningInstanceIsLeftAlone()
{
    QProcess *running = startProbe({QStringLiteral("hold")});
    // The first output is the "ready" line, printed after the reporter has started.
    QVERIFY(running->waitForReadyRead(20000));
    // A running reporter already holds its report file, which stays empty unless it crashes.
    QCOMPARE(reports(m_dir->path()).size(), 1);
    PXFeedServer server;
    QProcess *sender = startProbe({QStringLiteral("send"), server.url().toString()});
    QVERIFY(finishes(sender));
    // The other instance's file is not taken as a sign of a crash.
    QVERIFY(sender->readAllStandardOutput().contains("ready clean"));
    // The running instance's (empty) file is still there.
    QCOMPARE(reports(m_dir->path()).size(), 1);
    QVERIFY(server.requests.isEmpty());
    running->kill();
    running->waitForFinished();
}

void tst_PXCrashReporter::emptyFileOfAKilledRunIsRemoved()
{
    QProcess *running = startProbe({QStringLiteral("hold")});
    QVERIFY(running->waitForReadyRead(20000));
    // SIGKILL cannot be caught, so no handler runs and the empty file stays behind.
    running->kill();
    QVERIFY(running->waitForFinished());
    QCOMPARE(reports(m_dir->path()).size(), 1);
    // An empty endpoint, so only the start-up cleanup runs.
    QProcess *sender = startProbe({QStringLiteral("send"), QString()});
    QVERIFY(finishes(sender));
    QVERIFY(sender->readAllStandardOutput().contains("ready clean"));
    QVERIFY(reports(m_dir->path()).isEmpty());
}

void tst_PXCrashReporter::onlyTheNewestReportsAreKept()
{
    for (int i = 0; i < 12; ++i) {
        // i % 10 makes names that do not sort by age: i = 10 gives 20260100-old-10 and i = 11
        // gives 20260101-old-11, next to the names for i = 0 and i = 1.
        QFile file(m_dir->filePath(QStringLiteral("2026010%1-old-%2.crash").arg(i % 10).arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Pexora crash report\n");
        file.close();
        // Distinct times, oldest first.
        const QDateTime when = QDateTime::currentDateTime().addSecs(-1000 + i);
        // setFileTime needs an open file, so the file is opened again after writing.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QProcess *sender = startProbe({QStringLiteral("send"), QString()});
    QVERIFY(finishes(sender));
    const QStringList left = reports(m_dir->path());
    // Ten of the twelve stay. By modification time, i = 0 and 1 are oldest and go, while
    // 20260101-old-11 stays though its name sorts right after 20260101-old-1, so age is judged by
    // time, not by name.
    QCOMPARE(left.size(), 10);
    QVERIFY(!left.contains(QStringLiteral("20260100-old-0.crash")));
    QVERIFY(!left.contains(QStringLiteral("20260101-old-1.crash")));
    QVERIFY(left.contains(QStringLiteral("20260101-old-11.crash")));
}

// No GUI is needed; the probe runs as a plain core application.
QTEST_GUILESS_MAIN(tst_PXCrashReporter)
#include "tst_PXCrashReporter.moc"
