#pragma once

#include "QuorixCore/AppPlatform.h"
#include "QuorixCore/OurAppAction.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixCore/QuorixLink.h"

#include <QList>
#include <QString>

#include <optional>

// Which buttons a promoted app's card offers on a platform, and the link rewrites they use.
// Pure functions of their arguments.
namespace OurApps {

// Where the rewritten Apple TV store link points.
inline constexpr const char *appStoreWebHost = "apps.apple.com";

// The ordered buttons of `app` on `platform` (App Store, TestFlight, website; each at most once).
// `from` is the showing application's bundle identifier, put into the links that QR codes carry.
// A link from the service that isLinkUsable() refuses counts as absent.
QList<OurAppAction> actions(const PromotedApp &app, AppPlatform platform, const std::optional<QString> &from);

// Whether a link from the service may be opened here or handed to another device: https with a
// host, mailto, or one of the store schemes that the rule above writes itself. Anything else
// (http, file, javascript, a custom scheme that would start some other program) gives no button.
bool isLinkUsable(const QuorixLink &link);

// What a mail link from the service may ask of the mail program: its first address and its
// "subject" and "body" items (the first of each, any letter case, in the link's order); further
// addresses, copies, attachments and every other item are dropped, and so is a fragment. Any
// other link comes back unchanged; none when the trimmed link would not parse.
std::optional<QuorixLink> sanitizedMailLink(const QuorixLink &link);

// The link with every query item named exactly "from" dropped and one "from" item with the value
// appended; unchanged when `from` is none or empty, or when the rewrite would not parse.
QuorixLink settingFrom(const std::optional<QString> &from, const QuorixLink &link);
// An https link with the scheme "macappstore" instead; any other link unchanged.
QuorixLink macAppStoreLink(const QuorixLink &link);
// The Apple TV store link of a product id; none unless the id is 1 to 20 ASCII digits.
std::optional<QuorixLink> tvAppStoreLink(const QString &id);
// The digits of the last path component that is "id" followed by 1 to 20 ASCII digits.
std::optional<QString> appStoreID(const QuorixLink &link);

} // namespace OurApps
