#pragma once

#include "QuorixAccount/AccountStore.h"

#include <mutex>

// The store contract without persistence, for tests and previews. Never fails; any thread.
class InMemoryAccountStore final : public AccountStore
{
public:
    explicit InMemoryAccountStore(std::optional<StoredAccount> account = std::nullopt);

    Load load() const override;
    std::optional<KeychainFailure> save(const std::optional<StoredAccount> &account) override;

private:
    mutable std::mutex m_mutex;
    std::optional<StoredAccount> m_account;
};
