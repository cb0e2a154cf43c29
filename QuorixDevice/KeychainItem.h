#pragma once

#include "QuorixDevice/KeychainCalls.h"
#include "QuorixDevice/KeychainFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a read gives: the stored bytes or none, or the failure that ended it.
struct KeychainRead {
    std::optional<QByteArray> data;
    std::optional<KeychainFailure> failure;

    bool operator==(const KeychainRead &) const = default;
};

// One generic-password item of this program, found by service and account name and holding opaque
// bytes. Holds no lock and no mutable state; every operation is synchronous, blocks for the
// duration of its keychain calls and may run on any thread.
//
// There is one store, the Secret Service. When it cannot be used, every read and write fails with
// the "no usable keychain" status (or "no keychain service" when there is none at all) after one
// notice line: nothing is kept anywhere else.
class KeychainItem
{
public:
    KeychainItem(const QString &service, const QString &account, const QString &label,
                 KeychainCalls calls = KeychainCalls::secretService());

    const QString &service() const { return m_service; }
    const QString &account() const { return m_account; }
    const QString &label() const { return m_label; }

    // The stored bytes, or none when there is no item.
    KeychainRead read() const;
    // Stores the bytes (an existing item keeps its label), or removes the item for none. None on
    // success.
    std::optional<KeychainFailure> write(const std::optional<QByteArray> &data) const;

    // The base query of this item.
    KeychainQuery query() const;

private:
    std::optional<KeychainFailure> save(const QByteArray &data) const;
    std::optional<KeychainFailure> remove() const;
    KeychainFailure unusable(KeychainStatus status) const;
    // verb + account + preposition + " the ... keychain", the shape of every line about the item.
    QString lineAbout(const char *verb, const char *preposition) const;
    // Success logs `done` at debug level; a failure logs `failed` at error level, or the one
    // notice line when there is no usable keychain.
    std::optional<KeychainFailure> outcome(KeychainStatus status, const QString &done, const QString &failed) const;

    QString m_service;
    QString m_account;
    QString m_label;
    KeychainCalls m_calls;
};
