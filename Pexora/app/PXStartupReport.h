#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

// Start-up timing on request: with PEXORA_REPORT_STARTUP=1 in the environment the program
// prints, once, how long after the process started the main window was first painted
// ("exit" also quits right after, for benchmarks). Costs nothing otherwise.
class PXStartupReport : public QObject
{
    Q_OBJECT
public:
    // Call first thing in main(): the second reference point.
    static void markMain();
    // Watches `window` for its first paint, when the environment asks for a report.
    static void watch(QWidget *window);

    // Milliseconds since the kernel started this process (10 ms resolution), if known.
    static std::optional<double> processAgeMs();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PXStartupReport(QWidget *window, bool quitAfter);
    void report();

    QPointer<QWidget> m_window;
    bool m_quitAfter = false;
    bool m_painted = false;
};
