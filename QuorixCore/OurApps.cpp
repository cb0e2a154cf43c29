/*
 * Builds the buttons of a promoted app's card and the link rewrites behind them. actions() passes
 * every plain and click link through isLinkUsable by way of ActionRule. appStoreKind then chooses
 * the platform-specific store behaviour, while TestFlight and website become QR codes on Apple TV
 * and plain opens elsewhere. A QR code carries the app's usable click link with a "from" item set
 * by settingFrom, or else the plain link. No function here keeps state between calls.
 */
#include "QuorixCore/OurApps.h"

#include <QStringList>
#include <QUrl>

namespace {

constexpr qsizetype kMaxIDDigits = 20;

// Only 1 to kMaxIDDigits ASCII digits pass; the QChar range test rejects other Unicode digits,
// signs and spaces.
bool isProductID(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > kMaxIDDigits)
        return false;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The link text again from its parts, with another query.
QString rebuilt(const QuorixLink &link, const QString &query)
{
    QString text = link.scheme() + QLatin1Char(':');
    if (link.host()) {
        text += QLatin1String("//");
        if (link.userInfo())
            text += *link.userInfo() + QLatin1Char('@');
        text += *link.host();
        if (link.port())
            text += QLatin1Char(':') + *link.port();
    }
    text += link.path() + QLatin1Char('?') + query;
    if (link.fragment())
        text += QLatin1Char('#') + *link.fragment();
    return text;
}

// Serves one actions() call for one app and its from value. It holds references to both, so it
// must not outlive the arguments it was built from.
class ActionRule
{
public:
    ActionRule(const PromotedApp &app, const std::optional<QString> &from) : app_(app), from_(from) {}

    // The plain link of a destination, when there is one that may be used.
    std::optional<QuorixLink> link(OurAppDestination destination) const { return usable(app_.link(destination)); }

    // What a QR code of the destination carries: the counting link marked with `from` when the
    // app has a usable one, otherwise the plain link.
    QuorixLink code(OurAppDestination destination, const QuorixLink &plain) const
    {
        // A click link that isLinkUsable refuses counts as missing, so the code falls back to the
        // plain link, which carries no from marker.
        if (const std::optional<QuorixLink> click = usable(app_.clickLink(destination)))
            return OurApps::settingFrom(from_, *click);
        return plain;
    }

private:
    static std::optional<QuorixLink> usable(const std::optional<QuorixLink> &link)
    {
        if (link && OurApps::isLinkUsable(*link))
            return link;
        return std::nullopt;
    }

    const PromotedApp &app_;
    const std::optional<QString> &from_;
};

// Chooses what the App Store button does; none means the card shows no App Store button. The app's
// platforms list must contain the platform's raw text exactly.
std::optional<OurAppAction::Kind> appStoreKind(const PromotedApp &app, AppPlatform platform, const ActionRule &rule,
                                               const QuorixLink &link)
{
    if (!app.platforms.contains(rawValue(platform))) {
        // A TV can still pass the store to a phone; elsewhere an unlisted platform gets no button.
        if (platform == AppPlatform::appleTV)
            return OurAppAction::QrCode{rule.code(OurAppDestination::appStore, link), link};
        return std::nullopt;
    }
    // The id is looked up once here; iPhone, iPad and Apple TV use it.
    const std::optional<QString> id = OurApps::appStoreID(link);
    switch (platform) {
    case AppPlatform::iPhone:
    case AppPlatform::iPad:
        if (id)
            return OurAppAction::StoreSheet{*id, link};
        // Without an "id" path component of digits no product sheet can be shown, so the link is
        // opened directly with no fallback.
        return OurAppAction::Open{link, std::nullopt};
    case AppPlatform::mac: {
        const QuorixLink store = OurApps::macAppStoreLink(link);
        // On a Mac the https link opens with the macappstore scheme. The original link becomes the
        // fallback only when the rewrite changed it; a non-https link comes back unchanged and
        // gets none.
        return OurAppAction::Open{store, store == link ? std::nullopt : std::optional<QuorixLink>(link)};
    }
    case AppPlatform::appleTV: {
        const QuorixLink code = rule.code(OurAppDestination::appStore, link);
        // The TV store link needs a valid id; without one the TV shows only the QR code for
        // another device.
        if (const std::optional<QuorixLink> tv = id ? OurApps::tvAppStoreLink(*id) : std::nullopt)
            return OurAppAction::OpenOrShowCode{*tv, code, link};
        return OurAppAction::QrCode{code, link};
    }
    // Vision leaves the switch and opens the plain link; so would any platform value that is not
    // listed.
    case AppPlatform::vision:
        break;
    }
    return OurAppAction::Open{link, std::nullopt};
}

} // namespace

namespace OurApps {

// The order is fixed: App Store, then TestFlight, then website. A destination whose plain link is
// missing or unusable gets no button, even when it has a click link.
QList<OurAppAction> actions(const PromotedApp &app, AppPlatform platform, const std::optional<QString> &from)
{
    const ActionRule rule(app, from);
    QList<OurAppAction> list;
    if (const std::optional<QuorixLink> link = rule.link(OurAppDestination::appStore)) {
        if (std::optional<OurAppAction::Kind> kind = appStoreKind(app, platform, rule, *link))
            list.append(OurAppAction{OurAppDestination::appStore, *std::move(kind)});
    }
    for (OurAppDestination destination : {OurAppDestination::testFlight, OurAppDestination::website}) {
        const std::optional<QuorixLink> link = rule.link(destination);
        if (!link)
            continue;
        // On Apple TV TestFlight and website links are not opened on the TV; they are shown as QR
        // codes instead.
        if (platform == AppPlatform::appleTV)
            list.append(OurAppAction{destination, OurAppAction::QrCode{rule.code(destination, *link), *link}});
        else
            list.append(OurAppAction{destination, OurAppAction::Open{*link, std::nullopt}});
    }
    return list;
}

bool isLinkUsable(const QuorixLink &link)
{
    // The scheme is lowercased before comparing, so "HTTPS" and "MailTo" pass. Mail links need
    // only a nonempty path, which is the address, and no host.
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !link.path().isEmpty();
    const bool web = scheme == QLatin1String("https");
    const bool store = scheme == QLatin1String("macappstore") || scheme == QLatin1String("com.apple.tvappstore");
    // A host that is present but empty fails just as a missing one does.
    return (web || store) && link.host() && !link.host()->isEmpty();
}

std::optional<QuorixLink> sanitizedMailLink(const QuorixLink &link)
{
    // Non-mail links come back untouched; the scheme test ignores letter case.
    if (link.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return link;
    // "a@x,b@y" (or "%2C") names a second recipient: only the first address stays.
    QString address = link.path();
    qsizetype cut = address.indexOf(QLatin1Char(','));
    const qsizetype encodedComma = address.indexOf(QLatin1String("%2C"), 0, Qt::CaseInsensitive);
    // Whichever comma comes first sets the cut. Example: in the path "a%2Cb,c" the plain comma is
    // at 5 and "%2C" at 1, so the cut is at 1 and "a" remains.
    if (encodedComma >= 0 && (cut < 0 || encodedComma < cut))
        cut = encodedComma;
    if (cut >= 0)
        address.truncate(cut);
    QStringList kept;
    bool subject = false;
    bool body = false;
    if (link.query()) {
        for (const QString &piece : link.query()->split(QLatin1Char('&'))) {
            // Only the name is decoded, and only for the comparison; a kept piece stays in its
            // original encoding, so a percent-encoded "subject" still matches.
            const QString name = QUrl::fromPercentEncoding(piece.section(QLatin1Char('='), 0, 0).toUtf8());
            bool *seen = nullptr;
            if (name.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0)
                seen = &subject;
            else if (name.compare(QLatin1String("body"), Qt::CaseInsensitive) == 0)
                seen = &body;
            // Only the first subject and the first body are kept. Every other item, and any
            // repeat, is dropped because seen is null or already true.
            if (seen && !*seen) {
                *seen = true;
                kept.append(piece);
            }
        }
    }
    // The link is rebuilt from scratch, which also drops any fragment. A cut that leaves no
    // address still yields "mailto:", and whether that parses decides the result.
    QString text = QStringLiteral("mailto:") + address;
    if (!kept.isEmpty())
        text += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return QuorixLink::parse(text);
}

QuorixLink settingFrom(const std::optional<QString> &from, const QuorixLink &link)
{
    // Without a from value, or with an empty one, the link is unchanged, so an empty marker is
    // never added.
    if (!from || from->isEmpty())
        return link;
    QStringList items;
    if (link.query() && !link.query()->isEmpty()) {
        for (const QString &piece : link.query()->split(QLatin1Char('&'))) {
            // Items whose decoded name is exactly "from" are removed, so repeated calls leave one
            // marker. Example: query "a=1&from=old" with from "x" becomes "a=1&from=x".
            const QString name = QUrl::fromPercentEncoding(piece.section(QLatin1Char('='), 0, 0).toLatin1());
            if (name != QLatin1String("from"))
                items.append(piece);
        }
    }
    // The value is percent-encoded, so an identifier containing '&' or '=' cannot split into extra
    // items.
    items.append(QLatin1String("from=") + QString::fromLatin1(QUrl::toPercentEncoding(*from)));
    // If the rebuilt text does not parse, the original link comes back without the marker.
    return QuorixLink::parse(rebuilt(link, items.join(QLatin1Char('&')))).value_or(link);
}

QuorixLink macAppStoreLink(const QuorixLink &link)
{
    if (link.scheme().toLower() != QLatin1String("https"))
        return link;
    return QuorixLink::parse(QLatin1String("macappstore") + link.text().mid(link.scheme().size())).value_or(link);
}

std::optional<QuorixLink> tvAppStoreLink(const QString &id)
{
    // The id is checked again, so a caller passing text that was never checked gets none rather
    // than a malformed link.
    if (!isProductID(id))
        return std::nullopt;
    return QuorixLink::parse(QLatin1String("com.apple.TVAppStore://") + QLatin1String(appStoreWebHost) +
                             QLatin1String("/app/id") + id);
}

std::optional<QString> appStoreID(const QuorixLink &link)
{
    // Empty segments from doubled or trailing slashes are skipped.
    const QStringList components = link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The search runs from the end, so for the path /app/id123/id456 the result is "456".
    for (auto it = components.crbegin(); it != components.crend(); ++it) {
        // Each component is percent-decoded before the test, and the "id" prefix is
        // case-sensitive: "ID123" does not count.
        const QString component = QUrl::fromPercentEncoding(it->toLatin1());
        if (component.startsWith(QLatin1String("id")) && isProductID(QStringView(component).mid(2)))
            return component.mid(2);
    }
    return std::nullopt;
}

} // namespace OurApps
