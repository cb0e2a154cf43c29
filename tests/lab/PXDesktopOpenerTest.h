#pragma once

#include "PXFakeXdgOpen.h"

#include "Pexora/ui/DesktopOpener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

// What the tests of everything that opens links through DesktopOpener share: the desktop's
// answers as data rows, and the wait for the answer to have come.
namespace PXDesktopOpenerTest {

// The columns "exitStatus" and "opened": a program took the link (0, or still running with a
// browser in the foreground), or nothing did (3: no program for it, 4: it failed).
inline void addAnswerRows()
{
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("opened");
    QTest::newRow("opened") << 0 << true;
    QTest::newRow("no program for it") << 3 << false;
    QTest::newRow("the program failed") << 4 << false;
    QTest::newRow("browser in the foreground") << int(PXFakeXdgOpen::keepsRunning) << true;
}

// Short for a script that keeps running; otherwise long, so that any answer before it can only
// have come from the exit status.
inline void setPatienceFor(int exitStatus)
{
    using std::chrono::milliseconds;
    DesktopOpener::setPatience(exitStatus == PXFakeXdgOpen::keepsRunning ? milliseconds(500) : milliseconds(60000));
}

// True once the opener started at `started` has answered: its script ended, or the patience is
// over; then a few more turns of the event loop deliver the answer.
inline bool waitForAnswer(int exitStatus, const QElapsedTimer &started, int timeoutMs = 20000)
{
    const bool answered = QTest::qWaitFor(
        [&] {
            return exitStatus == PXFakeXdgOpen::keepsRunning ? started.elapsed() > 900
                                                              : DesktopOpener::runningCount() == 0;
        },
        timeoutMs);
    QTest::qWait(100);
    return answered;
}

// Shows the window and waits until it is the active one, as when the user has moved on to
// another window by the time a link's answer comes.
inline bool showActive(QWidget &window)
{
    window.setObjectName(QStringLiteral("active"));
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The message that nothing opened a link, over whichever window it shows.
inline QMessageBox *notOpenedMessage()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(DesktopOpener::notOpenedAlertName) && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

} // namespace PXDesktopOpenerTest
