#pragma once

#include "QuorixDevice/KeychainCalls.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The install identity: a random UUID made once, kept in the keychain and read back at every
// launch; the device identifier every request to the service carries. Synchronous keychain calls
// on the caller's thread; the account singleton is the only caller.
class PXCrypto
{
public:
    static constexpr const char *identityPrefix = "com.vornel.Pexora.account--";

    // One identity record, stored as JSON under its own `uniqueKey`.
    struct Account {
        QString uniqueId;
        QString uniqueKey;

        QByteArray encode() const;
        static std::optional<Account> decode(const QByteArray &json);
        bool operator==(const Account &) const = default;
    };

    struct Error {
        QString text;
        // "Failed because: " + text.
        QString description() const;
        QString safeDescription() const { return description(); }
        bool operator==(const Error &) const = default;
    };

    template <typename T>
    using Result = std::variant<T, Error>;

    // The install identifier: the stored one, or a new one when none is stored. A stored identity
    // item that cannot be read fails the lookup rather than minting a second identity.
    static Result<QString> loadOrCreateInstallID(const KeychainCalls &keychain = KeychainCalls::secretService());

    // Every valid record, the oldest first. Fails when the listing or the read of an identity item
    // fails; undecodable items are skipped and left in place.
    static Result<QList<Account>> readAll(const KeychainCalls &keychain);
    // The record stored under `key`; none when there is none, or when it does not decode, or when it
    // names another key (that item is removed).
    static Result<std::optional<Account>> read(const KeychainCalls &keychain, const QString &key);
    static std::optional<Error> remove(const KeychainCalls &keychain, const QString &key);
    static std::optional<Error> add(const KeychainCalls &keychain, const Account &record);
    // Removes any item under the record's key, adds it and reads it back.
    static Result<Account> saveAndVerify(const KeychainCalls &keychain, const Account &record);

    // The keychain account name of an identifier: the prefix and the base64 SHA-256 of its text.
    static QString keyFor(const QString &uniqueId);
};
