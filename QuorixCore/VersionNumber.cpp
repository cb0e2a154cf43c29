#include "QuorixCore/VersionNumber.h"

#include <QStringList>

namespace VersionNumber {

std::optional<Components> parse(const QString &text)
{
    // Empty pieces are kept, so "", ".1", "1." and "1..2" all fail on a piece of no digits.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 3)
        return std::nullopt;
    Components components;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece.size() > 9)
            return std::nullopt;
        int value = 0;
        for (QChar c : piece) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        components.push_back(value);
    }
    components.resize(3, 0);
    return components;
}

bool isNewer(const Components &a, const Components &b)
{
    for (size_t i = 0; i < b.size(); ++i) {
        if (i >= a.size())
            return false;
        if (a[i] != b[i])
            return a[i] > b[i];
    }
    return a.size() > b.size();
}

namespace {

// The verdict between the app version and another one: `whenAbsent` when the other is absent or
// only blanks; none when either does not parse; else whether `newer` holds of (app, other).
std::optional<bool> verdict(const QString &appVersion, const std::optional<QString> &otherVersion, bool whenAbsent,
                            bool (*newer)(const Components &app, const Components &other))
{
    const std::optional<Components> app = parse(appVersion);
    if (!app)
        return std::nullopt;
    const QString trimmed = otherVersion ? otherVersion->trimmed() : QString();
    if (trimmed.isEmpty())
        return whenAbsent;
    const std::optional<Components> other = parse(trimmed);
    if (!other)
        return std::nullopt;
    return newer(*app, *other);
}

} // namespace

std::optional<bool> isPrerelease(const QString &appVersion, const std::optional<QString> &production)
{
    return verdict(appVersion, production, true,
                   [](const Components &app, const Components &other) { return isNewer(app, other); });
}

std::optional<bool> isDeprecated(const QString &appVersion, const std::optional<QString> &minimum)
{
    return verdict(appVersion, minimum, false,
                   [](const Components &app, const Components &other) { return isNewer(other, app); });
}

} // namespace VersionNumber
