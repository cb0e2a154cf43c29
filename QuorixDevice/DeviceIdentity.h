#pragma once

#include "QuorixCore/DeviceDescription.h"
#include "QuorixDevice/KeychainCalls.h"
#include "QuorixDevice/KeychainItem.h"

#include <QString>

#include <optional>

// This computer as the service knows it: a pseudonymous identifier that stays the same across
// launches, the hardware model, the system and the locale. The identifier is a digest of the
// application's bundle identifier and the machine ID, so the machine ID itself is never sent and
// two applications get different identifiers on the same computer. Only when there is no machine
// ID does a random identifier take its place, remembered in the keychain.
//
// Nothing is cached: every call reads the files (and, without a machine ID, the keychain) again.
// Synchronous; any thread.
namespace DeviceIdentity {

// Where the facts come from; tests point them elsewhere.
struct Sources {
    QString machineIDPath = QStringLiteral("/etc/machine-id");
    QString productNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
    KeychainCalls keychain = KeychainCalls::secretService();
};

inline constexpr int identifierLength = 43;
inline constexpr int localeLength = 40;

// The description of this computer for a bundle identifier; never fails.
DeviceDescription current(const QString &bundleID, const Sources &sources = Sources());

// The hardware model (the firmware's product name), or "Linux" where there is none.
QString model(const Sources &sources = Sources());
// The machine ID (32 hexadecimal digits), or none when it is missing or malformed.
std::optional<QString> hardwareUUID(const Sources &sources = Sources());
// The system's name and version, for example "debian 12".
QString osVersion();
// The current locale's identifier, at most 40 characters.
QString localeIdentifier();

// base64url of SHA-256 over bundle identifier + ":" + the upper-cased UUID text: 43 characters.
QString identifier(const QString &bundleID, const QString &uuid);
// The keychain item that keeps the random identifier.
KeychainItem identifierItem(const QString &bundleID, const KeychainCalls &calls);
// The identifier kept in that item, made and stored when missing; never fails (a keychain failure
// gives an identifier for this launch only).
QString storedIdentifier(const QString &bundleID, const KeychainCalls &calls = KeychainCalls::secretService());

} // namespace DeviceIdentity
