#pragma once

#include <avahi-common/watch.h>

#include <memory>

class QObject;

// Runs Avahi's main-loop abstraction on the Qt event loop of the thread that creates it: file
// watches become QSocketNotifiers and timeouts single-shot QTimers. Every Avahi object made with
// poll() must be used and freed on that thread, and freed before this adapter.
class PXAvahiPoll
{
public:
    PXAvahiPoll();
    ~PXAvahiPoll();

    PXAvahiPoll(const PXAvahiPoll &) = delete;
    PXAvahiPoll &operator=(const PXAvahiPoll &) = delete;

    const AvahiPoll *poll() const { return &m_api; }

private:
    static AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                                void *userdata);
    static void watchUpdate(AvahiWatch *watch, AvahiWatchEvent events);
    static AvahiWatchEvent watchGetEvents(AvahiWatch *watch);
    static void watchFree(AvahiWatch *watch);
    static AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *tv, AvahiTimeoutCallback callback,
                                    void *userdata);
    static void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *tv);
    static void timeoutFree(AvahiTimeout *timeout);

    AvahiPoll m_api;
    // Parent of every notifier and timer; deleting it ends whatever Avahi did not free.
    std::unique_ptr<QObject> m_root;
};
