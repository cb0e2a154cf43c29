#include "QuorixCore/ServiceDate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace ServiceDate {

namespace {

// Date "-", "T", time ":", then a zone designator: "Z" or a numeric offset. A text without a zone
// would be local time to QDateTime, so the designator is required here. ASCII digits only, and
// the whole text: "$" would also match before a final line break.
const QRegularExpression &withFraction()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]{1,9})(Z|[+-][0-9]{2}(?::?[0-9]{2})?)\z)"));
    return pattern;
}

const QRegularExpression &withoutFraction()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})()(Z|[+-][0-9]{2}(?::?[0-9]{2})?)\z)"));
    return pattern;
}

// Seconds east of UTC, or none for an offset out of range.
std::optional<int> offsetSeconds(QStringView zone)
{
    if (zone == u"Z")
        return 0;
    const int sign = zone.front() == u'-' ? -1 : 1;
    const int hours = zone.mid(1, 2).toInt();
    const QStringView minutesText = zone.size() > 3 ? zone.right(2) : QStringView();
    const int minutes = minutesText.isEmpty() ? 0 : minutesText.toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

std::optional<QDateTime> parseWith(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(), match.capturedView(3).toInt());
    const QStringView fraction = match.capturedView(7);
    const int milliseconds = fraction.isEmpty() ? 0 : QString(fraction.toString() + QStringLiteral("00")).left(3).toInt();
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(), match.capturedView(6).toInt(),
                     milliseconds);
    const std::optional<int> offset = offsetSeconds(match.capturedView(8));
    if (!date.isValid() || !time.isValid() || !offset)
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-*offset);
}

} // namespace

std::optional<QDateTime> parse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    if (std::optional<QDateTime> date = parseWith(withFraction(), *text))
        return date;
    return parseWith(withoutFraction(), *text);
}

} // namespace ServiceDate
