#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The platforms a promoted app can run on, in this order.
enum class AppPlatform { iPhone, iPad, mac, appleTV, vision };

// "ios", "ipados", "macos", "tvos", "visionos".
QString rawValue(AppPlatform platform);
// Exactly one of the five raw values (letter case counts); anything else is none.
std::optional<AppPlatform> appPlatformFromRawValue(const QString &rawValue);
// "iPhone", "iPad", "Mac", "Apple TV", "Apple Vision Pro".
QString displayName(AppPlatform platform);

namespace AppPlatforms {

// Every case, in declaration order.
const QList<AppPlatform> &allCases();
// Each raw string on its own: the known ones (and "watchos") to their display names, any other
// string unchanged; order and repetition stay.
QStringList displayNames(const QStringList &rawValues);
// mac when isMac, else iPad when isPad, else iPhone.
AppPlatform current(bool isPad, bool isMac);
// The platform this program runs as: a desktop build takes the Mac case, so store buttons lead
// to the desktop store and nothing offers a phone's product sheet.
constexpr AppPlatform running = AppPlatform::mac;

} // namespace AppPlatforms
