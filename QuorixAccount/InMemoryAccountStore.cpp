/*
 * Holds at most one account in memory behind a mutex: load copies it out, and save overwrites it,
 * with none clearing it.
 */
#include "QuorixAccount/InMemoryAccountStore.h"

InMemoryAccountStore::InMemoryAccountStore(std::optional<StoredAccount> account) : m_account(std::move(account)) {}

AccountStore::Load InMemoryAccountStore::load() const
{
    const std::lock_guard lock(m_mutex);
    return Load{m_account, std::nullopt};
}

std::optional<KeychainFailure> InMemoryAccountStore::save(const std::optional<StoredAccount> &account)
{
    const std::lock_guard lock(m_mutex);
    m_account = account;
    // Success is always reported, since nothing here can fail.
    return std::nullopt;
}
