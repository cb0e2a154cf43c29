/*
 * Builds the description of this computer for the service: identifier, model, system and locale.
 * current prefers a digest of the bundle identifier and the systemd machine ID. When there is no
 * machine ID, it uses a random identifier kept in a keychain item. The small files are read
 * through one helper that caps their size and cuts them at the first NUL.
 */
#include "QuorixDevice/DeviceIdentity.h"

#include "QuorixCore/QuorixLogger.h"
#include "QuorixCore/QuorixToken.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

namespace {

// Both files are a line long; a larger one is not what it claims to be.
constexpr qint64 fileLimit = 4096;

const QuorixLogger &logger()
{
    static const QuorixLogger shared(QStringLiteral("device"));
    return shared;
}

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most fileLimit bytes are read; anything past them is ignored rather than refused.
    QByteArray bytes = file.read(fileLimit);
    // Text stops at the first NUL, so bytes after it never reach the caller.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

bool isHexDigits(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless, so an incomplete multi-byte sequence at the end counts as an error instead of
    // being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

namespace DeviceIdentity {

DeviceDescription current(const QString &bundleID, const Sources &sources)
{
    QString id;
    if (const std::optional<QString> uuid = hardwareUUID(sources)) {
        id = identifier(bundleID, *uuid);
    } else {
        logger().warning(QStringLiteral("No machine ID in ") + sources.machineIDPath
                         + QStringLiteral("; using a stored random device identifier"));
        id = storedIdentifier(bundleID, sources.keychain);
    }
    return DeviceDescription{id, model(sources), osVersion(), localeIdentifier()};
}

QString model(const Sources &sources)
{
    QString name = QString::fromUtf8(readSmallFile(sources.productNamePath).value_or(QByteArray()));
    // Firmware files end in a newline; only trailing whitespace is stripped, and leading
    // whitespace is kept.
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

std::optional<QString> hardwareUUID(const Sources &sources)
{
    // systemd's form: 32 hexadecimal digits and a newline. Anything else (a missing file, an empty
    // one, "uninitialized" during early boot) is no identity to build on.
    const QByteArray text = readSmallFile(sources.machineIDPath).value_or(QByteArray()).trimmed();
    // Upper and lower case both pass; identifier() upper-cases the text, so both spellings give
    // the same digest.
    if (text.size() != 32 || !isHexDigits(text))
        return std::nullopt;
    return QString::fromLatin1(text);
}

QString osVersion()
{
    return QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion();
}

QString localeIdentifier()
{
    // The default locale's name, such as "de_DE", cut to at most localeLength characters.
    return QLocale().name().left(localeLength);
}

QString identifier(const QString &bundleID, const QString &uuid)
{
    // Upper-casing makes a machine ID and a random UUID hash the same way whatever their case; the
    // 32 bytes of SHA-256 become 43 base64url characters.
    return QuorixToken::sha256Base64URL(bundleID + QLatin1Char(':') + uuid.toUpper());
}

KeychainItem identifierItem(const QString &bundleID, const KeychainCalls &calls)
{
    return KeychainItem(bundleID + QStringLiteral(".device"), QStringLiteral("identifier"),
                        QStringLiteral("Device identifier"), calls);
}

QString storedIdentifier(const QString &bundleID, const KeychainCalls &calls)
{
    // Made before the read, so every path, including a failed read, has an identifier to return.
    const QString candidate = identifier(bundleID, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const KeychainItem item = identifierItem(bundleID, calls);
    const KeychainRead stored = item.read();
    // Nothing is written after a failed read, so an identifier already in the keychain is not
    // overwritten when it could not be read.
    if (stored.failure) {
        logger().error(QStringLiteral("Could not read the device identifier; this launch uses one it will not keep"),
                       *stored.failure);
        return candidate;
    }
    // A stored value is accepted by its length alone: the item holds a finished identifier.
    if (stored.data && stored.data->size() == identifierLength) {
        if (const std::optional<QString> text = decodeUtf8(*stored.data))
            return *text;
    }
    // A failed save still returns the candidate; the next launch will not find it and makes
    // another.
    if (const std::optional<KeychainFailure> failure = item.write(candidate.toUtf8()))
        logger().error(QStringLiteral("Could not store the device identifier; this launch's identifier will not be reused"),
                       *failure);
    return candidate;
}

} // namespace DeviceIdentity
