/*
 * Turns a keychain status into text for people and for logs, and hashes a failure by its status
 * alone. errorDescription falls back to "unknown error" when message has no text for the status.
 * safeDescription carries only the number.
 */
#include "QuorixDevice/KeychainFailure.h"

#include <QHashFunctions>

QString KeychainFailure::message(KeychainStatus status)
{
    using namespace KeychainStatusCode;
    switch (status) {
    case success:
        return QStringLiteral("No error");
    case itemNotFound:
        return QStringLiteral("The item could not be found in the keychain");
    case duplicateItem:
        return QStringLiteral("The item already exists in the keychain");
    case noUsableKeychain:
        return QStringLiteral("No usable keychain was found (the Secret Service is locked or not answering)");
    case noKeychainService:
        return QStringLiteral("No keyring service is running (no Secret Service on the session bus)");
    case keychainNotAnswering:
        return QStringLiteral("The keyring did not answer in time");
    case keychainLocked:
        return QStringLiteral("The keyring stayed locked or could not be made");
    case serviceFailure:
        return QStringLiteral("The Secret Service could not complete the request");
    // Any status without its own case, such as -1, gives an empty string, which errorDescription
    // reads as unknown.
    default:
        return QString();
    }
}

QString KeychainFailure::errorDescription() const
{
    QString text = message(m_status);
    if (text.isEmpty())
        text = QStringLiteral("unknown error");
    return QStringLiteral("Keychain: ") + text + QStringLiteral(" (") + QString::number(m_status) + QLatin1Char(')');
}

QString KeychainFailure::safeDescription() const
{
    return QStringLiteral("Keychain OSStatus=") + QString::number(m_status);
}

// Hashing only the status keeps qHash consistent with operator==, which compares only m_status.
size_t qHash(const KeychainFailure &failure, size_t seed) noexcept
{
    return ::qHash(failure.status(), seed);
}
