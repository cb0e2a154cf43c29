#pragma once

#include <QString>

#include <optional>

// Short, stable, printable fingerprints of a text: standard base64 of the SHA-256 or SHA-512
// digest of its UTF-8 bytes. Absent when the text cannot be encoded without loss.
std::optional<QString> sha256Base64(const QString &text);
std::optional<QString> sha512Base64(const QString &text);
