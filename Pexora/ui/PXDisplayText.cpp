#include "Pexora/ui/PXDisplayText.h"

#include <QChar>
#include <QList>

namespace PXDisplayText {

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString line(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        const bool whiteSpaceControl = c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'
            || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (whiteSpaceControl) {
            out.append(QLatin1Char(' '));
            continue;
        }
        if (QChar::category(c) == QChar::Other_Control || isDirectionControl(c))
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

} // namespace PXDisplayText
