/*
 * Binds each call of the table to its Secret Service function, in the order the struct declares
 * them.
 */
#include "QuorixDevice/KeychainCalls.h"

#include "QuorixDevice/SecretServiceKeychain.h"

KeychainCalls KeychainCalls::secretService()
{
    return KeychainCalls{
        &SecretServiceKeychain::copyMatching,
        &SecretServiceKeychain::add,
        &SecretServiceKeychain::update,
        &SecretServiceKeychain::remove,
        &SecretServiceKeychain::list,
    };
}
