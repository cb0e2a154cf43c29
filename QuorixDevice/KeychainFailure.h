#pragma once

#include "QuorixDevice/KeychainCalls.h"

#include <QString>

#include <cstddef>
#include <functional>

// A keychain call that failed, with its status. Equal and hashed by the status.
class KeychainFailure
{
public:
    explicit KeychainFailure(KeychainStatus status) : m_status(status) {}

    KeychainStatus status() const { return m_status; }

    // The user text: "Keychain: " + the message for the status + " (" + status + ")".
    QString errorDescription() const;
    // The log text: "Keychain OSStatus=" + status.
    QString safeDescription() const;

    // What the status means, or none for a status this layer does not know.
    static QString message(KeychainStatus status);

    bool operator==(const KeychainFailure &) const = default;

private:
    KeychainStatus m_status = KeychainStatusCode::success;
};

size_t qHash(const KeychainFailure &failure, size_t seed = 0) noexcept;

template <>
struct std::hash<KeychainFailure> {
    size_t operator()(const KeychainFailure &failure) const noexcept
    {
        return std::hash<KeychainStatus>()(failure.status());
    }
};
