#pragma once

#include "QuorixDevice/PathMonitor.h"

#include <QString>

#include <chrono>
#include <memory>
#include <thread>

// The system's path monitor: a path is usable while a unicast default route (IPv4 or IPv6) leads
// out through a link that is up and running. Watches link and route changes over rtnetlink on a
// thread of its own ("network-path") and delivers the answer first when it starts and then each
// time it changes.
//
// Where rtnetlink cannot be used, the thread checks the default routes in /proc/net at an interval
// instead, so such a machine is not left offline for good; where even that cannot be read, the path
// counts as usable and requests find out for themselves.
class RtnetlinkPathMonitor final : public PathMonitor
{
public:
    struct Options {
        bool useNetlink = true;
        std::chrono::milliseconds fallbackInterval{5000};
        QString procNetDirectory = QStringLiteral("/proc/net");

        bool operator==(const Options &) const = default;
    };

    RtnetlinkPathMonitor();
    explicit RtnetlinkPathMonitor(Options options);
    ~RtnetlinkPathMonitor() override;
    RtnetlinkPathMonitor(const RtnetlinkPathMonitor &) = delete;
    RtnetlinkPathMonitor &operator=(const RtnetlinkPathMonitor &) = delete;

    void start(std::function<void(bool usable)> onUpdate) override;
    // Stops the thread and waits for it, unless called from an update on that thread, which then
    // ends on its own once the update returns. Either way nothing is delivered afterwards.
    void cancel() override;

    // One evaluation of the default-route check, as the fallback makes it (for tests).
    static bool defaultRouteInProc(const QString &procNetDirectory, bool *readable = nullptr);

    struct Context;

private:
    Options m_options;
    std::shared_ptr<Context> m_context;
    std::thread m_thread;
    bool m_started = false;
};
