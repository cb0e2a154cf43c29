/*
 * Records a crash of this run and uploads the reports of earlier runs. start creates the report
 * directory and queues earlier report files that have content and are not locked. It then opens
 * and locks a fresh file for this run, copies the identity header into a static buffer, and
 * installs a handler that writes to that file when a fatal signal arrives. sendNext and
 * sendFinished post the queue one file at a time: a sent file is deleted, and a failed one stays
 * for the next start. The destructor removes this run's file when nothing was written to it.
 */
#include "Pexora/app/PXCrashReporter.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXBundleInfo.h"
#include "Pexora/app/PXLinks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the handler touches is prepared before it is installed: the descriptor, the
// identity lines, the alternate stack. The handler itself only formats into its own stack
// buffers and writes.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// start truncates a longer identity header to this many bytes.
constexpr std::size_t identityCapacity = 2048;
constexpr std::size_t alternateStackSize = 64 * 1024;
// At most this many return addresses are captured for one crash.
constexpr int maxFrames = 64;

// Atomic, so the handler never reads a half-written value; -1 means there is no file, and nothing
// is written.
std::atomic<int> reportFd{-1};
std::array<char, identityCapacity> identityBuffer{};
std::size_t identityLength = 0;
// Set by the first handler call, so a second fatal signal during reporting writes nothing more.
std::atomic<bool> handling{false};
// Process-wide: the handler is installed at most once, even when several reporters start.
bool handlerInstalled = false;

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

void writeAll(int fd, const char *data, std::size_t length)
{
    // Loops because write may take fewer bytes than asked. An interrupted write is retried; any
    // other error abandons the rest.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        length -= std::size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Unsigned number in base 10 or 16, without the C library's formatting (which may allocate).
void writeNumber(int fd, unsigned long long value, unsigned base, int minDigits = 1)
{
    // Digits fill the buffer from its end, and minDigits pads with zeros. For example, 255 in base
    // 16 with minDigits 4 gives "00ff". The loop leaves two bytes unused at the front, so at most
    // 30 digits are written.
    char buffer[32];
    int i = int(sizeof buffer);
    do {
        const unsigned digit = unsigned(value % base);
        buffer[--i] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
        --minDigits;
    } while ((value != 0 || minDigits > 0) && i > 2);
    writeAll(fd, buffer + i, sizeof buffer - std::size_t(i));
}

void fatalSignalHandler(int signal, siginfo_t *info, void *)
{
    // With no open file (never started, or the reporter is gone), nothing is written, but the
    // signal is still raised again below.
    const int fd = reportFd.load();
    // exchange returns the previous value, so only the first fatal signal of the process is
    // reported.
    if (fd >= 0 && !handling.exchange(true)) {
        writeAll(fd, identityBuffer.data(), identityLength);
        writeText(fd, "signal: ");
        writeNumber(fd, unsigned(signal), 10);
        writeText(fd, " ");
        writeText(fd, signalName(signal));
        writeText(fd, "\ncode: ");
        writeNumber(fd, info ? unsigned(info->si_code) : 0, 10);
        writeText(fd, "\naddress: 0x");
        // Padded to sixteen hex digits: address 0x1234 is written as 0x0000000000001234.
        writeNumber(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0, 16, 16);
        writeText(fd, "\nbacktrace:\n");
        void *frames[maxFrames];
        const int count = backtrace(frames, maxFrames);
        // Writes the symbolised frames straight to the descriptor, without building a string
        // array.
        backtrace_symbols_fd(frames, count, fd);
        writeText(fd, "end\n");
        ::fsync(fd);
    }
    // Let the signal do what it would have done: the default action, with a core dump where one
    // is configured.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // The signal stays blocked while this handler runs, so the raised one is delivered when it
    // returns, under the default action just restored.
    raise(signal);
}

void installHandler()
{
    if (handlerInstalled)
        return;
    // Set before the work, so a repeated call returns at once.
    handlerInstalled = true;
    // The first backtrace loads the unwinder, which allocates; better here than in the handler.
    void *warmUp[1];
    backtrace(warmUp, 1);

    // A stack of its own, so that a stack overflow can still be reported.
    static std::array<char, alternateStackSize> alternateStack;
    // The alternate stack lives in static storage, so it stays valid after this call returns.
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = fatalSignalHandler;
    // SA_SIGINFO supplies the code and address that the report prints; SA_ONSTACK runs the handler
    // on the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

// testMode only turns off sending; the report file for this run is still written. The identity
// carries the identifier, the short and full versions, and the distribution channel, one per line.
PXCrashReporter::Config PXCrashReporter::bundleConfig(bool testMode)
{
    const PXBundleInfo &bundle = PXBundleInfo::main();
    Config config;
    config.endpoint = QUrl(bundle.crashEndpoint());
    config.sendReports = !testMode;
    config.identity = QStringLiteral("identifier: %1\nversion: %2 (%3)\nchannel: %4\n")
                          .arg(bundle.identifier(), bundle.shortVersion(), bundle.version(),
                               bundle.value(PXBundleInfo::distributionChannelKey))
                          .toUtf8();
    return config;
}

PXCrashReporter::PXCrashReporter(Config config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    // Without a configured directory, reports go to CrashReports under the application data
    // location.
    m_directory = m_config.directory.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1String("/CrashReports")
                      : m_config.directory;
}

PXCrashReporter::~PXCrashReporter()
{
    // Nothing to tidy when start never opened a file.
    if (m_reportFd < 0)
        return;
    // From here on a crash goes unreported rather than into a closed descriptor.
    if (reportFd.load() == m_reportFd)
        reportFd.store(-1);
    // An empty file means no crash was written during this run, so it is removed; a file that
    // could not be checked, or that has content, stays.
    struct stat info {};
    const bool empty = ::fstat(m_reportFd, &info) == 0 && info.st_size == 0;
    ::close(m_reportFd);
    if (empty)
        QFile::remove(m_reportPath);
}

void PXCrashReporter::start()
{
    // A second start does nothing, even when the first could not create the directory.
    if (m_started)
        return;
    m_started = true;
    if (!QDir().mkpath(m_directory)) {
        qCWarning(lcApp) << "crash reports: no directory" << m_directory;
        return;
    }
    // Runs before this run's file is created, so the scan sees only the files of earlier runs.
    collectPending();
    if (m_previousRunCrashed)
        qCInfo(lcApp) << "the previous run ended in a crash";

    // The name is the UTC start time, a dash, the process id and the report suffix; the process id
    // keeps apart two instances started in the same second.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    m_reportPath = QStringLiteral("%1/%2-%3%4").arg(m_directory, stamp).arg(QCoreApplication::applicationPid())
                       .arg(QLatin1String(reportSuffix));
    const QByteArray path = QFile::encodeName(m_reportPath);
    // O_TRUNC empties a leftover file of the same name, mode 0600 limits the file to this user,
    // and O_CLOEXEC keeps child processes from inheriting the descriptor.
    m_reportFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_reportFd < 0) {
        qCWarning(lcApp) << "crash reports: cannot open" << m_reportPath;
    } else {
        // The lock tells a later start that this run is still alive, so its file is not taken
        // for a report.
        ::flock(m_reportFd, LOCK_EX | LOCK_NB);
        // The header the handler writes first: a title line, the configured identity, then the
        // process id and the start time.
        QByteArray identity = "Pexora crash report\n" + m_config.identity
                              + QStringLiteral("pid: %1\nstarted: %2\n")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                    .toUtf8();
        // Cut to the static buffer's capacity, so the copy below cannot overrun it; a longer
        // header loses its tail.
        identity.truncate(qsizetype(identityCapacity));
        std::memcpy(identityBuffer.data(), identity.constData(), std::size_t(identity.size()));
        identityLength = std::size_t(identity.size());
        // Published only after the buffer is filled, so a handler that sees the descriptor also
        // sees the whole header.
        reportFd.store(m_reportFd);
        // Installed only when a file is open; when the open fails, the queue below is still
        // handled.
        installHandler();
    }

    if (m_queue.isEmpty())
        return;
    // With sending off or no endpoint, only the queue is dropped; the files stay on disk for a
    // later start.
    if (!m_config.sendReports || m_config.endpoint.isEmpty()) {
        m_queue.clear();
        return;
    }
    // When PXLinks::isServiceAddress rejects the endpoint, the files likewise stay on disk.
    if (!PXLinks::isServiceAddress(m_config.endpoint)) {
        qCWarning(lcApp) << "crash reports: the endpoint is not usable; reports stay local";
        m_queue.clear();
        return;
    }
    m_network = new QNetworkAccessManager(this);
    // Follows a redirect only when it does not go from HTTPS to HTTP.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // After the start has returned: sending never holds up the launch.
    QTimer::singleShot(0, this, &PXCrashReporter::sendNext);
}

QStringList PXCrashReporter::pendingReports() const
{
    // QDir::Time with Reversed puts the oldest file first, which lets collectPending prune from
    // the front and sendNext post the oldest first.
    const QFileInfoList files = QDir(m_directory).entryInfoList(
        {QLatin1String("*") + QLatin1String(reportSuffix)}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList paths;
    for (const QFileInfo &file : files) {
        // Leaves out this run's own file once it exists.
        if (file.absoluteFilePath() != QFileInfo(m_reportPath).absoluteFilePath())
            paths.append(file.absoluteFilePath());
    }
    return paths;
}

void PXCrashReporter::collectPending()
{
    QStringList reports;
    for (const QString &path : pendingReports()) {
        const QByteArray name = QFile::encodeName(path);
        // A read-only descriptor is enough to try the lock; a file that cannot be opened is
        // skipped on this start.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Still locked: another running instance's file.
        const bool alive = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        // The lock taken by a successful test is released by the close below.
        struct stat info {};
        const bool empty = ::fstat(fd, &info) == 0 && info.st_size == 0;
        ::close(fd);
        // Locked files are skipped before the empty check, so a live instance's file is never
        // deleted.
        if (alive)
            continue;
        if (empty) {
            // A run that ended without a crash but before it could clean up (killed, say).
            QFile::remove(path);
            continue;
        }
        reports.append(path);
    }
    // Counts every file with content, including those pruned below.
    m_previousRunCrashed = !reports.isEmpty();
    // Only the newest are worth keeping.
    while (reports.size() > m_config.maxKeptReports)
        QFile::remove(reports.takeFirst());
    // Example: with maxKeptReports 3 and five reports, the two oldest are deleted and the three
    // newest are queued, oldest first.
    m_queue = reports;
}

void PXCrashReporter::sendNext()
{
    // An empty queue ends the round and emits the counts; this also happens after the last reply.
    if (m_queue.isEmpty()) {
        Q_EMIT sendingFinished(m_sent, m_failed);
        return;
    }
    const QString path = m_queue.takeFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file counts as failed, and the next file is tried at once.
        ++m_failed;
        sendNext();
        return;
    }
    // Only the first maxReportBytes bytes are posted; the rest of a large report is left out of
    // the upload.
    const QByteArray body = file.read(m_config.maxReportBytes);
    QNetworkRequest request(m_config.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    // Cookies are neither sent nor stored, and the reply is not cached.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = m_network->post(request, body);
    m_reply = reply;
    // A child of the reply, so it is deleted with the reply. On expiry, abort ends the reply with
    // an error, and finished is still emitted.
    auto *timeout = new QTimer(reply);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    timeout->start(m_config.requestTimeout);
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] { sendFinished(reply, path); });
}

void PXCrashReporter::sendFinished(QNetworkReply *reply, const QString &path)
{
    // Deferred deletion keeps the reply valid for the reads below.
    reply->deleteLater();
    m_reply.clear();
    // A reply without an HTTP status gives 0, which fails the 2xx test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        ++m_sent;
        // Only a 2xx reply with no network error deletes the file.
        QFile::remove(path);
    } else {
        // Kept for the next start.
        ++m_failed;
        qCInfo(lcApp) << "crash report not sent:" << status << reply->errorString();
    }
    // Each finished reply starts the next upload, so at most one request is in flight.
    sendNext();
}
