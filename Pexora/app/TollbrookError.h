#pragma once

#include <QMetaType>
#include <QString>

// The error type of the preflight server. Its cases and texts are wider than what the server
// raises: of them only failedToMakePort and failed (a platform error's text) occur here.
class TollbrookError
{
public:
    enum class Code {
        // With a value: the text of the underlying error, or for `failed` the whole text.
        someError,
        sendFailed,
        cryptoFailed,
        failed,
        // Without a value.
        authRequired,
        notStarted,
        startFailed,
        noAccountId,
        noPublicKey,
        noPrivateKey,
        noServerKey,
        noSharedSalt,
        noContext,
        upgradeRequired,
        userUnavailable,
        notImplemented,
        fatalError,
        updateRequired,
        notConnected,
        noCryptoKey,
        wrongReply,
        payloadError,
        verifyFailed,
        stopped,
        unsupportedUrl,
        requestTimeout,
        noPermission,
        freeAccountEventLimit,
        eventNotFound,
        sessionClosed,
        failedDecrypt,
        failedToMakePort,
        cannotRemoteStream,
        badPassword,
        streamStopped,
        shuttingDown,
    };
    static constexpr int caseCount = int(Code::shuttingDown) + 1;

    TollbrookError() = default;
    // A case without a value; the value of a case that takes one is then empty.
    explicit TollbrookError(Code code);

    static TollbrookError someError(const QString &errorText);
    static TollbrookError sendFailed(const QString &errorText);
    static TollbrookError cryptoFailed(const QString &errorText);
    static TollbrookError failed(const QString &text);

    Code code() const { return m_code; }
    QString value() const { return m_value; }
    static bool carriesValue(Code code);

    QString description() const;
    // The localized description is the same text; there is no reason, suggestion or anchor.
    QString errorDescription() const { return description(); }

    friend bool operator==(const TollbrookError &, const TollbrookError &) = default;

private:
    TollbrookError(Code code, const QString &value);

    Code m_code = Code::fatalError;
    QString m_value;
};

Q_DECLARE_METATYPE(TollbrookError)
