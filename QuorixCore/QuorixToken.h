#pragma once

#include <QByteArray>
#include <QString>

// Random one-time values and the digests sent in their place, all as base64url text (RFC 4648
// section 4 alphabet, no "=" fill). Stateless and safe from any thread.
namespace QuorixToken {

// `count` bytes from the kernel's secure generator; stops the process if it fails.
QByteArray randomBytes(qsizetype count);
QString base64URL(const QByteArray &bytes);
// 43 characters of 32 fresh random bytes.
QString random();
// The SHA-256 digest (32 bytes) of the text's UTF-8 bytes, or of raw bytes.
QByteArray sha256(const QString &text);
QByteArray sha256Digest(const QByteArray &bytes);
QString sha256Base64URL(const QString &text);
QString sha256Hex(const QString &text);
// 32 to 128 bytes, each an ASCII letter, digit, "_" or "-".
bool isWellFormed(const QString &text);

} // namespace QuorixToken
