/*
 * Keeps one process-wide browser session factory, which is read and replaced under one mutex so
 * threads may swap it safely.
 */
#include "QuorixAccount/BrowserSession.h"

#include <mutex>

namespace {

std::mutex factoryMutex;

BrowserSession::Factory &installedFactory()
{
    static BrowserSession::Factory factory;
    return factory;
}

} // namespace

BrowserSession::Factory BrowserSession::defaultFactory()
{
    const std::lock_guard lock(factoryMutex);
    // Returns a copy, so a later replacement never changes a factory already handed out.
    return installedFactory();
}

void BrowserSession::setDefaultFactory(Factory factory)
{
    const std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}
