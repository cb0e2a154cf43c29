/*
 * Prepares text for display in one pass. It joins UTF-16 pairs into code points, passes line
 * breaks to an action chosen by the caller, turns tabs and other white-space controls into spaces,
 * and drops the remaining controls and the direction controls. The line and block modes differ
 * only in the break action and the tab width.
 */
#include "Pexora/ui/PXDisplayText.h"

namespace {

bool isWhiteSpaceControl(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

template<typename OnBreak>
QString clean(QStringView text, OnBreak onBreak, bool multiLine)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined so that a code point above U+FFFF is judged and kept whole. A
        // half without its partner becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone half of a pair shows as the replacement character
        }
        // "a\r\nb" gives "a b" as a line and "a\nb" as a block: one break, not two.
        if (c == u'\r') {
            // CR LF is one break.
            if (i + 1 < size && text[i + 1] == u'\n')
                ++i;
            onBreak(out);
            continue;
        }
        if (c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            onBreak(out);
            continue;
        }
        if (c == u'\t') {
            out += multiLine ? QStringLiteral("    ") : QStringLiteral(" ");
            continue;
        }
        // With tab, LF and CR already handled, this branch only sees VT and FF.
        if (isWhiteSpaceControl(c)) {
            out += QLatin1Char(' ');
            continue;
        }
        // This drops C1 controls too; NEL (0x85) was already taken above as a break.
        if (isControl(c) || PXDisplayText::isDirectionControl(c))
            continue;
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
    }
    return out;
}

} // namespace

namespace PXDisplayText {

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

QString line(QStringView text)
{
    return clean(text, [](QString &out) { out += QLatin1Char(' '); }, false);
}

QString block(QStringView text)
{
    return clean(text, [](QString &out) { out += QLatin1Char('\n'); }, true);
}

} // namespace PXDisplayText
