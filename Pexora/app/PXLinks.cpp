/*
 * Checks the maker's links and keeps them in one process-wide Values, filled from the main bundle
 * information on first use of any accessor and replaced by setValues. open passes a link to the
 * replaceable opener, or to the desktop when none is set.
 */
#include "Pexora/app/PXLinks.h"

#include "Pexora/app/PXBundleInfo.h"

#include "Pexora/ui/DesktopOpener.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

// Empty until setOpener, which makes open fall back to DesktopOpener::openOrSay.
PXLinks::Opener &opener()
{
    static PXLinks::Opener instance;
    return instance;
}

} // namespace

namespace PXLinks {

QUrl webLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

QUrl supportMail(const QString &address)
{
    // One mailbox and nothing else: no second recipient, header field or query of its own.
    static const QRegularExpression mailbox(QStringLiteral("^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    const QString trimmed = address.trimmed();
    // The pattern needs a dot after the "@", so "help@localhost" is refused, and characters such
    // as "?", "&" or "," never match.
    if (trimmed.size() > 254 || !mailbox.match(trimmed).hasMatch())
        return {};
    return QUrl(QStringLiteral("mailto:%1?subject=Pexora%20Support%20Inquiry").arg(trimmed), QUrl::StrictMode);
}

Values fromBundle(const PXBundleInfo &info)
{
    return {webLink(info.value(PXBundleInfo::shareURLKey)), webLink(info.value(PXBundleInfo::websiteURLKey)),
            supportMail(info.value(PXBundleInfo::supportAddressKey)), webLink(info.value(PXBundleInfo::downloadURLKey))};
}

namespace {

Values &values()
{
    static Values links = fromBundle(PXBundleInfo::main());
    return links;
}

} // namespace

const QUrl &appStoreURL()
{
    return values().appStoreURL;
}

const QUrl &websiteURL()
{
    return values().websiteURL;
}

const QUrl &supportMailURL()
{
    return values().supportMailURL;
}

const QUrl &latestDownloadURL()
{
    return values().latestDownloadURL;
}

void setValues(const Values &links)
{
    values() = links;
}

bool isServiceAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress address(url.host());
    return url.scheme() == QLatin1String("http") && !address.isNull() && address.isLoopback();
}

void open(const QUrl &url, QWidget *over)
{
    if (opener())
        opener()(url, DesktopOpener::sayWhenNotOpened(url, over));
    else
        DesktopOpener::openOrSay(url, over);
}

void setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

} // namespace PXLinks
