#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QMessageBox;
class QObject;
class QWidget;

// Hands a link to the desktop and says whether anything took it. Qt's own opener only says
// whether xdg-open started, so this runs xdg-open itself and reads its exit status: 0 means a
// program took the link; any other status (3: no program for it, 4: the program failed) or a
// start that failed means nothing opened. An xdg-open still running after the patience period is
// waiting on a browser that runs in the foreground, so it counts as opened; it is left to run,
// even past this program's end. Without xdg-open on the PATH, Qt's opener answers. A press that
// opens a link tells the user when nothing took it, with one message wherever it was pressed.
// Main thread.
class DesktopOpener
{
public:
    using Answer = std::function<void(bool opened)>;

    static constexpr std::chrono::milliseconds defaultPatience{3000};

    // Opens `url`; `done` runs once on the main thread, never inside this call, and not at all
    // when `context` (if given) is gone by then.
    static void open(const QUrl &url, const QObject *context, Answer done);

    // How long a running xdg-open is waited for before it counts as opened (tests shorten it).
    static void setPatience(std::chrono::milliseconds patience);
    static std::chrono::milliseconds patience();

    // xdg-open processes started here that have not ended yet.
    static int runningCount();

    // The line for a link that nothing on this computer opened: mail links, or web links.
    static QString notOpenedText(const QUrl &url);

    // Opens `url` for a press; when nothing took it, the message below shows over `over` (none:
    // the window active now). A link the build leaves unset opens nothing, silently.
    static void openOrSay(const QUrl &url, QWidget *over = nullptr);
    // What openOrSay does with the answer, for openers other than the desktop's.
    static Answer sayWhenNotOpened(const QUrl &url, QWidget *over);

    // The object name of that message.
    static constexpr char notOpenedAlertName[] = "pexoraLinkNotOpened";
    // Shows the message for `url` that nothing opened it, with its address, over `over`; it
    // deletes itself when closed.
    static QMessageBox *showNotOpened(const QUrl &url, QWidget *over);

private:
    DesktopOpener() = delete;
};
