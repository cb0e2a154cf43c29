/*
 * Parses an absolute URI strictly into its components. parse takes the scheme up to the first ":",
 * cuts off the fragment and then the query, and splits an authority after "//" into user info,
 * host (possibly a bracketed IPv6 literal) and port. hasOnly checks the characters of each part,
 * and the first failing check yields none. The original text is kept whole, and queryItems splits
 * the stored query when asked.
 */
#include "QuorixCore/QuorixLink.h"

#include <arpa/inet.h>

namespace {

bool isAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isUnreserved(QChar c) { return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }
bool isSubDelim(QChar c) { return QStringView(u"!$&'()*+,;=").contains(c); }

// Whether every character of `part` is an unreserved or sub-delimiter character, a valid
// percent-encoding, or one of `extra`.
bool hasOnly(QStringView part, QStringView extra)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part.at(i);
        if (c == u'%') {
            // An escape needs two hex digits after "%", so "%4" or "%G1" fails; after a valid
            // escape the loop skips both digits.
            if (i + 2 >= part.size() || !isHexDigit(part.at(i + 1)) || !isHexDigit(part.at(i + 2)))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

bool isScheme(QStringView scheme)
{
    // A scheme starts with a letter and continues with letters, digits, "+", "-" or "."; "2x"
    // fails.
    if (scheme.isEmpty() || !isAlpha(scheme.front()))
        return false;
    for (QChar c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

bool isIPv6Literal(QStringView address)
{
    // The longest textual IPv6 address is 45 characters, so longer input is rejected before
    // inet_pton decides.
    if (address.isEmpty() || address.size() > 45)
        return false;
    const QByteArray latin1 = address.toLatin1();
    in6_addr parsed{};
    return inet_pton(AF_INET6, latin1.constData(), &parsed) == 1;
}

bool isPort(QStringView port)
{
    if (port.size() > 5)
        return false;
    for (QChar c : port) {
        if (!isDigit(c))
            return false;
    }
    // The port allows at most five digits and a value no greater than 65535, so "65536" fails; the
    // empty port after a bare ":" is allowed.
    return port.isEmpty() || port.toInt() <= 65535;
}

// Moves what follows `mark` in `rest` into `tail`; false when it holds a character that a query
// or fragment may not.
bool splitOffTail(QStringView &rest, QChar mark, std::optional<QString> &tail)
{
    const qsizetype at = rest.indexOf(mark);
    if (at < 0)
        return true;
    const QStringView part = rest.mid(at + 1);
    // A query or fragment may also hold ":", "@", "/" and "?", but not "#", so a second "#" fails
    // the link.
    if (!hasOnly(part, u":@/?"))
        return false;
    tail = part.toString();
    rest = rest.left(at);
    return true;
}

QString percentDecoded(QStringView text)
{
    // toLatin1 loses nothing here, because parse admits only ASCII characters into a query.
    return QUrl::fromPercentEncoding(text.toLatin1());
}

} // namespace

std::optional<QuorixLink> QuorixLink::parse(const QString &text)
{
    QuorixLink link;
    link.m_text = text;

    const qsizetype colon = text.indexOf(u':');
    // A colon at index 0 means an empty scheme and -1 means no colon at all; both fail, and this
    // also rejects the empty text.
    if (colon <= 0)
        return std::nullopt;
    const QStringView scheme = QStringView(text).left(colon);
    if (!isScheme(scheme))
        return std::nullopt;
    link.m_scheme = scheme.toString();

    QStringView rest = QStringView(text).mid(colon + 1);
    // The fragment runs from the first "#", the query from the first "?" before it.
    if (!splitOffTail(rest, u'#', link.m_fragment) || !splitOffTail(rest, u'?', link.m_query))
        return std::nullopt;

    QStringView path = rest;
    if (rest.startsWith(u"//")) {
        QStringView authority = rest.mid(2);
        const qsizetype slash = authority.indexOf(u'/');
        path = slash >= 0 ? authority.mid(slash) : QStringView();
        authority = slash >= 0 ? authority.left(slash) : authority;

        if (const qsizetype at = authority.indexOf(u'@'); at >= 0) {
            const QStringView userInfo = authority.left(at);
            if (!hasOnly(userInfo, u":"))
                return std::nullopt;
            link.m_userInfo = userInfo.toString();
            authority = authority.mid(at + 1);
        }
        QStringView host = authority;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            // The text between the brackets must be an IPv6 address; the stored host keeps the
            // brackets as written.
            if (close < 0 || !isIPv6Literal(authority.mid(1, close - 1)))
                return std::nullopt;
            host = authority.left(close + 1);
            const QStringView after = authority.mid(close + 1);
            if (!after.isEmpty()) {
                if (!after.startsWith(u':'))
                    return std::nullopt;
                link.m_port = after.mid(1).toString();
            }
        } else if (const qsizetype portColon = authority.indexOf(u':'); portColon >= 0) {
            // Outside brackets the first ":" ends the host, so "a:b:c" leaves the port "b:c",
            // which isPort then rejects.
            host = authority.left(portColon);
            link.m_port = authority.mid(portColon + 1).toString();
        }
        // A bracketed host has already passed inet_pton; any other host may hold only unreserved
        // characters, sub-delimiters and percent escapes.
        if (!authority.startsWith(u'[') && !hasOnly(host, u""))
            return std::nullopt;
        if (link.m_port && !isPort(*link.m_port))
            return std::nullopt;
        link.m_host = host.toString();
    }
    // With an authority the path is empty or starts with "/", by how it was cut; without one, as
    // in "mailto:a@b", the whole rest is the path.
    if (!hasOnly(path, u":@/"))
        return std::nullopt;
    link.m_path = path.toString();
    return link;
}

QUrl QuorixLink::url() const
{
    return QUrl(m_text, QUrl::StrictMode);
}

QList<QuorixLink::QueryItem> QuorixLink::queryItems() const
{
    QList<QueryItem> items;
    if (!m_query || m_query->isEmpty())
        return items;
    // Each piece between "&" separators becomes one item, so "a&&b" gives an empty-named item
    // between a and b, and "a=1=2" names a with the value "1=2".
    for (QStringView piece : QStringView(*m_query).split(u'&')) {
        QueryItem item;
        const qsizetype equals = piece.indexOf(u'=');
        if (equals >= 0) {
            item.name = percentDecoded(piece.left(equals));
            item.value = percentDecoded(piece.mid(equals + 1));
        } else {
            item.name = percentDecoded(piece);
        }
        items.append(std::move(item));
    }
    return items;
}
