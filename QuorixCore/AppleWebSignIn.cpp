/*
 * Checks both links of a web Sign in with Apple: the authorize link the service hands out, and the
 * callback link the browser returns. Each text is first parsed into a QuorixLink, then its scheme,
 * host, path and missing parts are matched strictly. Query items must have distinct names, so that
 * the first-match lookup cannot be steered by a repeated item. Every refusal carries the same
 * invalidResponse error, so callers learn only pass or fail.
 */
#include "QuorixCore/AppleWebSignIn.h"

#include <QSet>

namespace AppleWebSignIn {

namespace {

// The value of the first item named `name`, when that item has one.
std::optional<QString> firstValue(const QList<QuorixLink::QueryItem> &items, const QString &name)
{
    // After hasDistinctNames has passed, the first match is the only match.
    for (const QuorixLink::QueryItem &item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

bool hasDistinctNames(const QList<QuorixLink::QueryItem> &items)
{
    // The first repeated name stops the scan; "state=a&state=b" fails.
    QSet<QString> names;
    for (const QuorixLink::QueryItem &item : items) {
        if (names.contains(item.name))
            return false;
        names.insert(item.name);
    }
    return true;
}

bool isTicket(const QString &text)
{
    // 43 unpadded base64url characters are exactly 32 bytes; the loop below allows only letters,
    // digits, '-' and '_', so '=' padding fails.
    if (text.size() != 43)
        return false;
    for (QChar c : text) {
        const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

bool passes(const QuorixLink &link, const QString &state, const QString &nonce)
{
    if (link.scheme() != QLatin1String("https"))
        return false;
    if (link.host() != QLatin1String(appleIDWebHost))
        return false;
    if (link.path() != QLatin1String(authorizePath))
        return false;
    if (link.userInfo())
        return false;
    if (link.port() || link.fragment())
        return false;
    const QList<QuorixLink::QueryItem> items = link.queryItems();
    // A link without a query cannot carry state or nonce, so it fails at once.
    if (items.isEmpty())
        return false;
    if (!hasDistinctNames(items))
        return false;
    // A missing item gives none, which never equals a text, so both items must be present and
    // match exactly.
    return firstValue(items, QStringLiteral("state")) == state && firstValue(items, QStringLiteral("nonce")) == nonce;
}

// Every callback refusal is the same invalidResponse with no ticket.
CallbackResult refused()
{
    return CallbackResult{QuorixError::invalidResponse(), std::nullopt};
}

} // namespace

std::optional<QuorixError> validate(const QuorixLink &link, const QString &state, const QString &nonce)
{
    if (passes(link, state, nonce))
        return std::nullopt;
    return QuorixError::invalidResponse();
}

// A text that QuorixLink cannot parse fails before any check.
std::optional<QuorixError> validate(const QString &link, const QString &state, const QString &nonce)
{
    const std::optional<QuorixLink> parsed = QuorixLink::parse(link);
    if (!parsed)
        return QuorixError::invalidResponse();
    return validate(*parsed, state, nonce);
}

CallbackResult parseCallback(const QuorixLink &link, const QString &scheme, const QString &state)
{
    // Letter case is folded on both sides, so "ABC" matches "abc".
    if (link.scheme().toLower() != scheme.toLower())
        return refused();
    if (link.host() != QLatin1String(callbackHost) || !link.path().isEmpty())
        return refused();
    // Unlike validate, a query must be present here; its items are checked below.
    if (link.userInfo() || link.port() || link.fragment() || !link.query())
        return refused();
    const QList<QuorixLink::QueryItem> items = link.queryItems();
    if (!hasDistinctNames(items))
        return refused();
    // State is checked before anything else in the query is trusted.
    if (firstValue(items, QStringLiteral("state")) != state)
        return refused();
    // A cancelled sign-in is only believed with the right state, checked above.
    if (const std::optional<QString> error = firstValue(items, QStringLiteral("error"))) {
        if (*error == QLatin1String("cancelled"))
            return CallbackResult{};
        return refused();
    }
    // Reached only without an "error" item; the ticket must then be present and well formed.
    const std::optional<QString> ticket = firstValue(items, QStringLiteral("ticket"));
    if (!ticket || !isTicket(*ticket))
        return refused();
    return CallbackResult{std::nullopt, ticket};
}

CallbackResult parseCallback(const QString &link, const QString &scheme, const QString &state)
{
    const std::optional<QuorixLink> parsed = QuorixLink::parse(link);
    // A text that QuorixLink cannot parse is refused like any bad link.
    if (!parsed)
        return refused();
    return parseCallback(*parsed, scheme, state);
}

} // namespace AppleWebSignIn
