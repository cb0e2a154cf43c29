/*
 * Maps app platforms to their wire strings and display names, and back. Parsing compares each case
 * in allCases with the text, so the two switches and the case list must stay in step. displayNames
 * converts raw strings one by one, and current picks a case from two flags.
 */
#include "QuorixCore/AppPlatform.h"

QString rawValue(AppPlatform platform)
{
    switch (platform) {
    case AppPlatform::iPhone:
        return QStringLiteral("ios");
    case AppPlatform::iPad:
        return QStringLiteral("ipados");
    case AppPlatform::mac:
        return QStringLiteral("macos");
    case AppPlatform::appleTV:
        return QStringLiteral("tvos");
    case AppPlatform::vision:
        return QStringLiteral("visionos");
    }
    // Reached only for a value outside the enumerators, which gives the empty text.
    return QString();
}

std::optional<AppPlatform> appPlatformFromRawValue(const QString &text)
{
    // Linear, case-sensitive search: "iOS" matches nothing, so it is none.
    for (AppPlatform platform : AppPlatforms::allCases()) {
        if (rawValue(platform) == text)
            return platform;
    }
    return std::nullopt;
}

QString displayName(AppPlatform platform)
{
    switch (platform) {
    case AppPlatform::iPhone:
        return QStringLiteral("iPhone");
    case AppPlatform::iPad:
        return QStringLiteral("iPad");
    case AppPlatform::mac:
        return QStringLiteral("Mac");
    case AppPlatform::appleTV:
        return QStringLiteral("Apple TV");
    case AppPlatform::vision:
        return QStringLiteral("Apple Vision Pro");
    }
    return QString();
}

namespace AppPlatforms {

const QList<AppPlatform> &allCases()
{
    static const QList<AppPlatform> cases{AppPlatform::iPhone, AppPlatform::iPad, AppPlatform::mac,
                                          AppPlatform::appleTV, AppPlatform::vision};
    return cases;
}

QStringList displayNames(const QStringList &rawValues)
{
    QStringList names;
    // Each input yields exactly one name, so the input's size fits exactly.
    names.reserve(rawValues.size());
    for (const QString &text : rawValues) {
        if (const std::optional<AppPlatform> platform = appPlatformFromRawValue(text))
            names.append(displayName(*platform));
        else if (text == QLatin1String("watchos"))
            names.append(QStringLiteral("Apple Watch"));
        else
            names.append(text);
    }
    return names;
}

AppPlatform current(bool isPad, bool isMac)
{
    // isMac wins over isPad: (true, true) gives mac.
    if (isMac)
        return AppPlatform::mac;
    return isPad ? AppPlatform::iPad : AppPlatform::iPhone;
}

} // namespace AppPlatforms
