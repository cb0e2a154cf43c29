/*
 * Makes random tokens and SHA-256 digests as text. random() draws 32 bytes from getrandom through
 * randomBytes and encodes them with base64URL. The digest helpers hash a text's UTF-8 bytes and
 * render the result as base64url or hex.
 */
#include "QuorixCore/QuorixToken.h"

#include <QCryptographicHash>

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace QuorixToken {

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked for, so the loop continues from filled until
        // all count bytes are set; an interrupted call is retried.
        const ssize_t got = getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // No token is ever made from unfilled memory, and there is no weaker fallback.
            std::fputs("QuorixToken: the system's secure random generator failed\n", stderr);
            std::abort();
        }
        filled += got;
    }
    return bytes;
}

QString base64URL(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString random()
{
    // 32 bytes encode to 43 base64url characters with no fill, which isWellFormed accepts.
    return base64URL(randomBytes(32));
}

QByteArray sha256(const QString &text)
{
    return sha256Digest(text.toUtf8());
}

QByteArray sha256Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString sha256Base64URL(const QString &text)
{
    return base64URL(sha256(text));
}

QString sha256Hex(const QString &text)
{
    // toHex gives 64 lower-case hex characters for the 32-byte digest.
    return QString::fromLatin1(sha256(text).toHex());
}

bool isWellFormed(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The limits count UTF-8 bytes; any non-ASCII character produces bytes outside the allowed set
    // and fails below anyway.
    if (utf8.size() < 32 || utf8.size() > 128)
        return false;
    for (char c : utf8) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace QuorixToken
