/*
 * Finds the text of one named element in device markup by scanning each '<' for the name (with an
 * optional prefix) and taking the content up to the first matching closing tag. That content is
 * trimmed, its character references decoded, trimmed again and cut to whole grapheme clusters.
 * decodeCharacterReferences reads each '&' through a fixed-size window, so one reference costs
 * bounded work; it uses numericReference for "&#" forms and the namedReferences table for names.
 * elementText calls the finishing helpers trimmedNonEmpty and leadingCharacters in that order.
 */
#include "Pexora/probes/PXMarkupText.h"

#include <QTextBoundaryFinder>

namespace {

// Only ASCII letters, digits, '_' and '-' count; a run holding any other character is not skipped
// as a prefix.
bool isPrefixChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// Skips an optional "prefix:" at `at`; returns where the local name starts. When a run of prefix
// characters is not followed by ':' the name starts at `at` itself.
qsizetype afterPrefix(QStringView text, qsizetype at)
{
    qsizetype k = at;
    while (k < text.size() && isPrefixChar(text.at(k)))
        ++k;
    // k > at demands at least one prefix character, so ":name" keeps its colon; "s:Name>" read at
    // 0 gives k = 1 and returns 2.
    if (k > at && k < text.size() && text.at(k) == QLatin1Char(':'))
        return k + 1;
    return at;
}

bool namesMatch(QStringView text, qsizetype at, QStringView name)
{
    // The length test comes first, so mid never reaches past the end of text.
    return at + name.size() <= text.size()
        && text.mid(at, name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// Where the local name of a tag begins: after an optional prefix, or at once.
bool tagNameAt(QStringView text, qsizetype at, QStringView name, qsizetype *end)
{
    // The prefixed form is tried first, then the whole text at `at`; with text "a:b" and name
    // "a:b" the prefixed try compares "b" and fails, and the fallback matches.
    const qsizetype prefixed = afterPrefix(text, at);
    if (prefixed != at && namesMatch(text, prefixed, name)) {
        *end = prefixed + name.size();
        return true;
    }
    if (namesMatch(text, at, name)) {
        *end = at + name.size();
        return true;
    }
    return false;
}

bool isXmlChar(char32_t c)
{
    // Code points outside these ranges, such as surrogates, U+FFFE, U+FFFF and most control
    // characters, are refused.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

struct NamedReference {
    const char *name;
    char16_t character;
    bool htmlOnly;
};

// Entries marked htmlOnly are decoded only when decodeCharacterReferences is called with html set.
constexpr NamedReference namedReferences[] = {
    {"amp", u'&', false},      {"lt", u'<', false},      {"gt", u'>', false},     {"quot", u'"', false},
    {"apos", u'\'', false},    {"nbsp", u'\u00A0', true}, {"copy", u'\u00A9', true}, {"reg", u'\u00AE', true},
    {"trade", u'\u2122', true}, {"ndash", u'\u2013', true}, {"mdash", u'\u2014', true}, {"hellip", u'\u2026', true},
    {"laquo", u'\u00AB', true}, {"raquo", u'\u00BB', true}, {"middot", u'\u00B7', true},
};

// The longest reference worth reading: "&#x10FFFF;" and the longest name above.
constexpr qsizetype maxReferenceLength = 10;

// Reads the digits after '#'; absent for no digits, any other character, or a value that XML does
// not allow.
std::optional<char32_t> numericReference(QStringView body)
{
    bool hex = false;
    if (body.startsWith(QLatin1Char('x')) || body.startsWith(QLatin1Char('X'))) {
        hex = true;
        body = body.mid(1);
    }
    if (body.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (QChar c : body) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (hex && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (hex && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        // Stops as soon as the running value passes U+10FFFF, so a long digit run cannot overflow
        // char32_t.
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (!isXmlChar(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> PXMarkupText::elementText(QStringView document, QStringView name, int maxCharacters)
{
    if (name.isEmpty())
        return std::nullopt;
    const qsizetype n = document.size();
    qsizetype contentStart = -1;
    for (qsizetype lt = document.indexOf(QLatin1Char('<')); lt != -1; lt = document.indexOf(QLatin1Char('<'), lt + 1)) {
        qsizetype end;
        // A name that runs to the end of the document leaves no room for the character that ends
        // the tag.
        if (!tagNameAt(document, lt + 1, name, &end) || end >= n)
            continue;
        const QChar next = document.at(end);
        // Only '>' or white space may follow the name, so "<titles>" and the self-closing
        // "<title/>" are both passed over.
        if (next == QLatin1Char('>')) {
            contentStart = end + 1;
            break;
        }
        if (next.isSpace()) {
            // Attributes run to the first '>'; without one no later tag can close either.
            const qsizetype gt = document.indexOf(QLatin1Char('>'), end);
            if (gt == -1)
                return std::nullopt;
            contentStart = gt + 1;
            break;
        }
    }
    if (contentStart == -1)
        return std::nullopt;

    // The first closing tag after the opening one ends the content; none means no element, since
    // a later opening tag could only be closed by a later closing tag.
    for (qsizetype close = document.indexOf(QLatin1String("</"), contentStart); close != -1;
         close = document.indexOf(QLatin1String("</"), close + 1)) {
        qsizetype end;
        // '>' must follow the name at once; "</title >" with a space does not close the element.
        if (tagNameAt(document, close + 2, name, &end) && end < n && document.at(end) == QLatin1Char('>')) {
            const QString raw = document.mid(contentStart, close - contentStart).toString();
            const std::optional<QString> trimmed = trimmedNonEmpty(raw);
            if (!trimmed)
                return std::nullopt;
            // Trimming again removes white space that references produced: "&#32;x" decodes to "
            // x" and becomes "x".
            const std::optional<QString> decoded = trimmedNonEmpty(decodeCharacterReferences(*trimmed));
            if (!decoded)
                return std::nullopt;
            return leadingCharacters(*decoded, maxCharacters);
        }
    }
    return std::nullopt;
}

QString PXMarkupText::decodeCharacterReferences(QStringView text, bool html)
{
    QString out;
    // The output is never longer than the input, since each decoded reference is at least four
    // code units and yields at most two.
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp == -1) {
            out.append(text.mid(i));
            break;
        }
        out.append(text.mid(i, amp - i));
        // semi is the ';' offset within the window; 0 rejects "&;". For "&amp;x" at amp = 0, body
        // is "amp" and i becomes 0 + 1 + 3 + 1 = 5.
        const qsizetype semi = text.mid(amp + 1, maxReferenceLength).indexOf(QLatin1Char(';'));
        bool decoded = false;
        if (semi > 0) {
            const QStringView body = text.mid(amp + 1, semi);
            if (body.startsWith(QLatin1Char('#'))) {
                if (const std::optional<char32_t> c = numericReference(body.mid(1))) {
                    const char32_t cp = *c;
                    // Code points above U+FFFF come out as a surrogate pair.
                    out.append(QString::fromUcs4(&cp, 1));
                    decoded = true;
                }
            } else {
                for (const NamedReference &ref : namedReferences) {
                    // Names are compared case-sensitively, so "&AMP;" stays as it is.
                    if ((html || !ref.htmlOnly) && body == QLatin1String(ref.name)) {
                        out.append(QChar(ref.character));
                        decoded = true;
                        break;
                    }
                }
            }
            if (decoded) {
                i = amp + 1 + semi + 1;
                continue;
            }
        }
        // An undecoded '&' is copied and scanning resumes right after it, so a later '&' still
        // gets its chance; decoded output is never rescanned, so "&amp;lt;" yields "&lt;".
        out.append(QLatin1Char('&'));
        i = amp + 1;
    }
    return out;
}

QString PXMarkupText::leadingCharacters(const QString &text, int maxCharacters)
{
    if (maxCharacters <= 0)
        return QString();
    if (text.size() <= maxCharacters)
        return text; // never more clusters than code units
    // Each toNextBoundary call advances by one grapheme cluster, so "e" plus a combining accent
    // counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < maxCharacters; ++count) {
        const qsizetype next = finder.toNextBoundary();
        // The text holds fewer clusters than asked for, for example 2 clusters in 4 code units
        // with maxCharacters 3, so all of it is kept.
        if (next == -1) {
            end = text.size();
            break;
        }
        end = next;
    }
    return text.left(end);
}

std::optional<QString> PXMarkupText::trimmedNonEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
