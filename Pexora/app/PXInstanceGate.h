#pragma once

#include "QuorixUI/WebBrowserSession.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class InstanceChannel;

// Keeps Pexora to one instance per user. A later start hands what it was given to the running
// instance and ends: the callback link of a web sign-in, which the browser passes as the
// argument, or nothing, which brings the running instance's main window forward. The running
// instance makes the web sign-in sessions that wait for that link. Main thread.
class PXInstanceGate : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *directoryName = "pexora";

    struct Options {
        // None: "pexora" in the user's runtime directory (InstanceChannel::defaultDirectory).
        std::optional<QString> directory;
        // None: the desktop's browser.
        WebBrowserSession::Opener opener;
        std::chrono::milliseconds signInTimeout = std::chrono::minutes(10);
    };

    PXInstanceGate();
    explicit PXInstanceGate(Options options, QObject *parent = nullptr);
    ~PXInstanceGate() override;

    // Decides whether this start runs. An exit code when another instance runs and this start
    // handed its arguments over (0) or could not (1); none when this start is the one to run. A
    // link given to the start that runs is ignored: no sign-in can be waiting for it yet.
    std::optional<int> handOff(const QStringList &arguments);
    // For the running instance: `raise` answers a later plain start, and web sign-in sessions
    // from now on wait on this instance's channel.
    void attach(std::function<void()> raise);

    InstanceChannel &channel() const { return *m_channel; }

private:
    Options m_options;
    InstanceChannel *m_channel = nullptr;
    bool m_attached = false;
};
