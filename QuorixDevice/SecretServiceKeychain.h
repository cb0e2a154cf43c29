#pragma once

#include "QuorixDevice/KeychainCalls.h"

// This program's generic-password items on the Secret Service of the session (libsecret), in the
// default collection, under a schema of its own with the attributes "service" and "account".
//
// Calls are synchronous and run one at a time, in the order they take the store: libsecret's
// synchronous calls spin a private main context, so the caller's event loop does not run meanwhile.
// A store that cannot be used (no session bus, no daemon, no default collection, a collection that
// stays locked) answers every call with noUsableKeychain; nothing is ever kept anywhere else.
namespace SecretServiceKeychain {

// The schema name stored with every item; searches see items of this schema only.
inline constexpr const char *schemaName = "com.vornel.Quorix.GenericPassword";

KeychainStatus copyMatching(const KeychainQuery &query, std::optional<QByteArray> *result);
KeychainStatus add(const KeychainQuery &query, const QString &label, const QByteArray &data);
KeychainStatus update(const KeychainQuery &query, const QByteArray &data);
KeychainStatus remove(const KeychainQuery &query);
KeychainStatus list(const std::optional<QString> &service, const std::optional<QString> &account,
                    QList<KeychainItemAttributes> *result);

} // namespace SecretServiceKeychain
