/*
 * Turns a text into a base64 fingerprint of its SHA-256 or SHA-512 digest. Both public functions
 * forward to digestBase64, which first checks that every UTF-16 surrogate is paired and only then
 * hashes the UTF-8 bytes, so an unpaired surrogate yields no fingerprint at all.
 */
#include "Pexora/probes/PXStringDigest.h"

#include <QCryptographicHash>

namespace {

// A lone surrogate has no UTF-8 form; converting it anyway would fingerprint a replacement
// character instead of the text.
bool encodesLosslessly(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Skips the low half that was just checked, so it is not taken for a lone low
            // surrogate on the next pass.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<QString> digestBase64(const QString &text, QCryptographicHash::Algorithm algorithm)
{
    if (!encodesLosslessly(text))
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), algorithm);
    return QString::fromLatin1(digest.toBase64());
}

} // namespace

std::optional<QString> sha256Base64(const QString &text)
{
    return digestBase64(text, QCryptographicHash::Sha256);
}

std::optional<QString> sha512Base64(const QString &text)
{
    return digestBase64(text, QCryptographicHash::Sha512);
}
