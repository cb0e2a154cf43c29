#pragma once

#include "QuorixAccount/AccountStore.h"
#include "QuorixDevice/KeychainItem.h"

// The account as one keychain item (account name "session") holding the account's JSON.
// No mutable state; synchronous.
class KeychainAccountStore final : public AccountStore
{
public:
    static constexpr const char *accountName = "session";
    static constexpr const char *undecodableWarning = "The stored account could not be decoded and is ignored";

    KeychainAccountStore(const QString &service, const QString &label,
                         KeychainCalls calls = KeychainCalls::secretService());

    const KeychainItem &item() const { return m_item; }

    // Data that is not an account is no failure: a warning, and none (the item stays).
    Load load() const override;
    std::optional<KeychainFailure> save(const std::optional<StoredAccount> &account) override;

private:
    KeychainItem m_item;
};
