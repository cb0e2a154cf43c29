#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Status of a keychain call: 0 is success. The two statuses that the item's fallbacks branch on
// keep their usual values, so any store behind the call table reports an absent item and a store
// this process cannot use in the same way.
using KeychainStatus = std::int32_t;

namespace KeychainStatusCode {
inline constexpr KeychainStatus success = 0;
inline constexpr KeychainStatus itemNotFound = -25300;
inline constexpr KeychainStatus duplicateItem = -25299;
// No usable Secret Service where an item of this program may be kept: the item was found but could
// not be read (its keyring stayed locked, or the service stopped answering), or the service went
// away or cannot be used.
inline constexpr KeychainStatus noUsableKeychain = -34018;
// No Secret Service at all: no session bus, or nobody on it offers the service.
inline constexpr KeychainStatus noKeychainService = -25291;
// The keychain was given up before any item of this program was seen there: the service did not
// answer in time (a POSIX timeout as a status)...
inline constexpr KeychainStatus keychainNotAnswering = 100060;
// ...or the keyring stayed locked (the person declined to unlock it) or could not be made.
inline constexpr KeychainStatus keychainLocked = -25308;
// Whether a status says that the keychain cannot be used at all (as opposed to one failed call).
constexpr bool isUnusable(KeychainStatus status)
{
    return status == noUsableKeychain || status == noKeychainService || status == keychainNotAnswering
        || status == keychainLocked;
}
// The Secret Service answered, but could not complete the request.
inline constexpr KeychainStatus serviceFailure = -2070;
} // namespace KeychainStatusCode

// Which items a call works on: those of this program's schema whose attributes match. Without a
// service the query matches the account under any service (and items that have none).
struct KeychainQuery {
    std::optional<QString> service;
    QString account;

    bool operator==(const KeychainQuery &) const = default;
};

// What a listing hands back: attributes only, never the stored bytes.
struct KeychainItemAttributes {
    std::optional<QString> service;
    QString account;
    QString label;
    // When the item was made, in seconds since the epoch; 0 when the store does not say.
    qint64 created = 0;

    bool operator==(const KeychainItemAttributes &) const = default;
};

// The keychain functions an item uses; tests replace them. The default binds each one to this
// program's items on the Secret Service. Every call is synchronous and returns when the store has
// answered or its time limit has passed, and calls made one after another take effect in that order.
struct KeychainCalls {
    // The first matching item's bytes; success with no value means the item holds no bytes.
    std::function<KeychainStatus(const KeychainQuery &, std::optional<QByteArray> *result)> copyMatching;
    // A new item with the query's attributes, the label and the bytes; duplicateItem when one exists.
    std::function<KeychainStatus(const KeychainQuery &, const QString &label, const QByteArray &data)> add;
    // Replaces the bytes of every matching item; labels stay as they were.
    std::function<KeychainStatus(const KeychainQuery &, const QByteArray &data)> update;
    // Removes every matching item.
    std::function<KeychainStatus(const KeychainQuery &)> remove;
    // Attributes of every item of this program's schema; a service or account that is set narrows
    // the search. itemNotFound when nothing matches.
    std::function<KeychainStatus(const std::optional<QString> &service, const std::optional<QString> &account,
                                 QList<KeychainItemAttributes> *result)>
        list;

    // The Secret Service of the session, through libsecret.
    static KeychainCalls secretService();
};
