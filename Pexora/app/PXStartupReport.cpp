/*
 * Measures the time from process start, and from main, to the main window's first paint, both on
 * the boot-time clock. markMain stores the main-entry time in a function-local static. When the
 * environment variable is set, watch creates a report object, parented to the application, that
 * filters every event until a paint reaches a widget of the window. It then removes itself as a
 * filter, prints both times to stderr on the next loop turn, quits if asked and deletes itself.
 */
#include "Pexora/app/PXStartupReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

double monotonicMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // For example 5 s and 250000000 ns give 5250 ms.
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double &mainEnteredMs()
{
    // -1 marks that markMain was never called; report then prints -1 for the time since main.
    static double value = -1;
    return value;
}

} // namespace

void PXStartupReport::markMain()
{
    mainEnteredMs() = monotonicMs(CLOCK_BOOTTIME);
}

std::optional<double> PXStartupReport::processAgeMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // mid(close + 2) skips the ')' and the space after it, so index 0 is the state field.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the line, start time in clock ticks since boot, is the 20th after the name.
    constexpr int startTimeIndex = 19;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const qulonglong ticks = fields[startTimeIndex].toULongLong(&ok);
    const long hz = sysconf(_SC_CLK_TCK);
    if (!ok || hz <= 0)
        return std::nullopt;
    return monotonicMs(CLOCK_BOOTTIME) - double(ticks) * 1000.0 / double(hz);
}

void PXStartupReport::watch(QWidget *window)
{
    const QByteArray mode = qgetenv("PEXORA_REPORT_STARTUP");
    if (mode.isEmpty() || mode == "0" || !window)
        return;
    // The object is parented to the application, so nothing here needs to keep it.
    new PXStartupReport(window, mode == "exit");
}

PXStartupReport::PXStartupReport(QWidget *window, bool quitAfter)
    : QObject(QCoreApplication::instance())
    , m_window(window)
    , m_quitAfter(quitAfter)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool PXStartupReport::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() && m_window
        && static_cast<QWidget *>(watched)->window() == m_window) {
        m_painted = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // The whole window is painted and flushed within this turn of the event loop.
        QTimer::singleShot(0, this, &PXStartupReport::report);
    }
    return QObject::eventFilter(watched, event);
}

void PXStartupReport::report()
{
    const double now = monotonicMs(CLOCK_BOOTTIME);
    const std::optional<double> age = processAgeMs();
    const double sinceMain = mainEnteredMs() >= 0 ? now - mainEnteredMs() : -1;
    std::fprintf(stderr, "pexora: first paint %.0f ms after process start (%.1f ms after main)\n",
                 age ? *age : -1.0, sinceMain);
    std::fflush(stderr);
    if (m_quitAfter)
        QCoreApplication::quit();
    deleteLater();
}
