#pragma once

#include <atomic>
#include <memory>

// A request that its maker may withdraw before the receiver gets to it. Copies share one flag;
// safe from any thread.
class PXCancelToken
{
public:
    PXCancelToken()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    {
    }

    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
