#pragma once

#include <functional>

// A source of "is there a usable network path" answers. Each monitor delivers its answers on one
// serial context of its own, in order; after cancel() returns it delivers nothing more.
class PathMonitor
{
public:
    virtual ~PathMonitor() = default;

    // Begins delivering answers: true while the path is usable, false otherwise. Called at most
    // once; after cancel() it does nothing.
    virtual void start(std::function<void(bool usable)> onUpdate) = 0;
    virtual void cancel() = 0;
};
