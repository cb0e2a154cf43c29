#pragma once

#include "QuorixCore/StoredAccount.h"
#include "QuorixDevice/KeychainFailure.h"

#include <optional>

// Where the account model keeps the signed-in account outside the process: at most one account,
// read, replaced or removed. Knows nothing of sessions, the service or the interface.
class AccountStore
{
public:
    // What a load gives: the account (none when nothing is stored), or the failure that ended it.
    struct Load {
        std::optional<StoredAccount> account;
        std::optional<KeychainFailure> failure;
        bool operator==(const Load &) const = default;
    };

    virtual ~AccountStore() = default;

    virtual Load load() const = 0;
    // Stores the account, replacing any earlier one; none removes it. None on success.
    virtual std::optional<KeychainFailure> save(const std::optional<StoredAccount> &account) = 0;
};
