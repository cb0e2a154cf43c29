/*
 * Holds the process-wide main bundle in one mutex-guarded shared pointer. main returns a copy of
 * the pointer under the lock, and setMain swaps in a new one.
 */
#include "QuorixCore/BundleInformation.h"

#include <mutex>

namespace {

struct MainBundle
{
    std::mutex lock;
    std::shared_ptr<const BundleInformation> bundle;
};

MainBundle &mainBundle()
{
    static MainBundle box;
    return box;
}

} // namespace

std::shared_ptr<const BundleInformation> BundleInformation::main()
{
    MainBundle &box = mainBundle();
    const std::lock_guard guard(box.lock);
    return box.bundle;
}

void BundleInformation::setMain(std::shared_ptr<const BundleInformation> bundle)
{
    MainBundle &box = mainBundle();
    std::shared_ptr<const BundleInformation> previous;
    {
        const std::lock_guard guard(box.lock);
        // The old bundle is moved out under the lock and dropped after it, so its destructor never
        // runs while this lock is held.
        previous = std::exchange(box.bundle, std::move(bundle));
    }
    // `previous` is released here, outside the lock.
}
