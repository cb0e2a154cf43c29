/*
 * Keeps the signed-in account as one keychain item. load reads the item and decodes it into a
 * StoredAccount; save encodes the account, or writes none when given none. A read failure is
 * handed back unchanged, while missing or undecodable data loads as no account.
 */
#include "QuorixAccount/KeychainAccountStore.h"

#include "QuorixAccount/AccountLog.h"
#include "QuorixCore/QuorixLogger.h"

KeychainAccountStore::KeychainAccountStore(const QString &service, const QString &label, KeychainCalls calls)
    : m_item(service, QString::fromLatin1(accountName), label, std::move(calls))
{
}

AccountStore::Load KeychainAccountStore::load() const
{
    const KeychainRead read = m_item.read();
    if (read.failure)
        return Load{std::nullopt, read.failure};
    // No data and no failure means nothing is stored, so an empty Load comes back.
    if (!read.data)
        return {};
    std::optional<StoredAccount> account = StoredAccount::decode(*read.data);
    if (!account) {
        // The item stays; the next save overwrites it.
        accountLogger().warning(QString::fromLatin1(undecodableWarning));
        return {};
    }
    return Load{std::move(account), std::nullopt};
}

std::optional<KeychainFailure> KeychainAccountStore::save(const std::optional<StoredAccount> &account)
{
    if (!account)
        return m_item.write(std::nullopt);
    return m_item.write(account->encode());
}
