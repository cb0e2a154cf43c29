#pragma once

#include "QuorixDevice/KeychainCalls.h"

#include <chrono>

// This program's generic-password items on the Secret Service of the session (libsecret), in the
// default collection, under a schema of its own with the attributes "service" and "account".
//
// Calls are synchronous for the caller and run one at a time on one worker thread, in the order
// they were made. The caller waits at most callLimit for the daemon (promptLimit while the desktop
// asks the person to unlock the keyring or to set a new keyring's password). Without a session bus
// (however it failed to be reached) or anybody offering the service every call answers
// noKeychainService. A locked collection is searched as it is, and unlocked only when an item of
// this program is found there (or when a save needs to store one): reads, updates, removals and
// listings of an absent item ask nothing. A default collection that does not exist yet is made by
// the first save, as the desktop's own store path does (the desktop asks once for its password);
// other calls find nothing there.
//
// After one call that timed out, one unlock the person declined or left unanswered, or a default
// collection that could not be made, the keychain is not used again in this run. A call that gave
// up after finding an item of this program answers noUsableKeychain (the item exists and could not
// be read); any other answers keychainNotAnswering or keychainLocked, and so does every later call,
// at once, without a prompt and without a wait. Nothing is ever kept anywhere else.
namespace SecretServiceKeychain {

inline constexpr std::chrono::seconds callLimit{5};
inline constexpr std::chrono::seconds promptLimit{120};

// The schema name stored with every item; searches see items of this schema only.
inline constexpr const char *schemaName = "com.vornel.Quorix.GenericPassword";

KeychainStatus copyMatching(const KeychainQuery &query, std::optional<QByteArray> *result);
KeychainStatus add(const KeychainQuery &query, const QString &label, const QByteArray &data);
KeychainStatus update(const KeychainQuery &query, const QByteArray &data);
KeychainStatus remove(const KeychainQuery &query);
KeychainStatus list(const std::optional<QString> &service, const std::optional<QString> &account,
                    QList<KeychainItemAttributes> *result);

// Whether the keychain was given up for the rest of this run.
bool isDisabled();

} // namespace SecretServiceKeychain
