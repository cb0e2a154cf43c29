/*
 * Builds the preflight server's error values and turns each code into its English text. The four
 * codes that carry text (someError, sendFailed, cryptoFailed, failed) are made through named
 * factories that reach the private two-argument constructor. Every other code is made with the
 * one-argument constructor and keeps an empty value. description() is where all texts come from,
 * and errorDescription() in the header forwards to it, so a new Code needs a case there and, if it
 * carries text, a factory and an entry in carriesValue().
 */
#include "Pexora/app/TollbrookError.h"

TollbrookError::TollbrookError(Code code)
    : m_code(code)
{
}

// Private, so only the factories below attach a value, and a value appears only on a code that
// carriesValue() accepts.
TollbrookError::TollbrookError(Code code, const QString &value)
    : m_code(code)
    , m_value(value)
{
}

// Example: someError("timeout") gives code someError and value "timeout", described as "Some
// error: timeout".
TollbrookError TollbrookError::someError(const QString &errorText)
{
    return {Code::someError, errorText};
}

TollbrookError TollbrookError::sendFailed(const QString &errorText)
{
    return {Code::sendFailed, errorText};
}

TollbrookError TollbrookError::cryptoFailed(const QString &errorText)
{
    return {Code::cryptoFailed, errorText};
}

// Unlike the other three, description() returns this text alone with no prefix, so failed("")
// describes as an empty string.
TollbrookError TollbrookError::failed(const QString &text)
{
    return {Code::failed, text};
}

// Has to stay in step with the four factories and the prefixed cases of description(). It answers
// for the code alone, whether or not a given error's value is empty.
bool TollbrookError::carriesValue(Code code)
{
    return code == Code::someError || code == Code::sendFailed || code == Code::cryptoFailed
        || code == Code::failed;
}

QString TollbrookError::description() const
{
    // Each enumerator has its own case and there is no default, so compilers that check enum
    // switches can flag a new Code left out here.
    switch (m_code) {
    case Code::someError:
        return QStringLiteral("Some error: ") + m_value;
    case Code::sendFailed:
        return QStringLiteral("Send failed: ") + m_value;
    case Code::cryptoFailed:
        return QStringLiteral("Crypto failed: ") + m_value;
    case Code::failed:
        return m_value;
    case Code::authRequired:
        return QStringLiteral("The request requires an authenticated connection");
    case Code::notStarted:
        return QStringLiteral("Not started");
    case Code::startFailed:
        return QStringLiteral("Start failed");
    case Code::noAccountId:
        return QStringLiteral("No account id");
    case Code::noPublicKey:
        return QStringLiteral("No public key");
    case Code::noPrivateKey:
        return QStringLiteral("No private key");
    case Code::noServerKey:
        return QStringLiteral("No server key");
    case Code::noSharedSalt:
        return QStringLiteral("No shared salt");
    case Code::noContext:
        return QStringLiteral("No context");
    case Code::upgradeRequired:
        return QStringLiteral("Upgrade required");
    case Code::userUnavailable:
        return QStringLiteral("User unavailable");
    case Code::notImplemented:
        return QStringLiteral("Not implemented");
    case Code::fatalError:
        return QStringLiteral("A fatal error occurred. Sorry.");
    case Code::updateRequired:
        return QStringLiteral("You must update Halvora to continue.");
    case Code::notConnected:
        return QStringLiteral("Not connected");
    case Code::noCryptoKey:
        return QStringLiteral("No crypto key");
    case Code::wrongReply:
        return QStringLiteral("Wrong reply from server");
    case Code::payloadError:
        return QStringLiteral("Payload error");
    case Code::verifyFailed:
        return QStringLiteral("Verify failed");
    case Code::stopped:
        return QStringLiteral("Stopped");
    case Code::unsupportedUrl:
        return QStringLiteral("Unsupported url");
    case Code::requestTimeout:
        return QStringLiteral("Request timeout");
    case Code::noPermission:
        return QStringLiteral("You do not have permission to perform this operation");
    case Code::freeAccountEventLimit:
        return QStringLiteral("Free account daily event limit");
    case Code::eventNotFound:
        return QStringLiteral("Event not found");
    case Code::sessionClosed:
        return QStringLiteral("Session closed");
    case Code::failedDecrypt:
        return QStringLiteral("Decryption from the server failed");
    case Code::failedToMakePort:
        return QStringLiteral("Could not create the port");
    case Code::cannotRemoteStream:
        return QStringLiteral("No devices are available for remote streaming");
    case Code::badPassword:
        return QStringLiteral("Bad password");
    case Code::streamStopped:
        return QStringLiteral("Stream stopped");
    case Code::shuttingDown:
        return QStringLiteral("Shutting down");
    }
    // Reached only for a Code outside the enumerators, for example one cast from an out-of-range
    // integer, which gets an empty text.
    return {};
}
