#include "Pexora/app/PXLinks.h"

#include "Pexora/app/PXAppLog.h"

#include <QDesktopServices>
#include <QHostAddress>

namespace {

PXLinks::Opener &opener()
{
    static PXLinks::Opener instance;
    return instance;
}

} // namespace

namespace PXLinks {

const QUrl &appStoreURL()
{
    static const QUrl url(QStringLiteral("https://example.com/store/pexora"));
    return url;
}

const QUrl &websiteURL()
{
    static const QUrl url(QStringLiteral("https://example.com/apps/pexora"));
    return url;
}

const QUrl &supportMailURL()
{
    static const QUrl url(QStringLiteral("mailto:support@example.com?subject=Pexora%20Support%20Inquiry"));
    return url;
}

const QUrl &latestDownloadURL()
{
    static const QUrl url(QStringLiteral("https://example.com/content/files/pexora/downloads/Pexora-Latest.zip"));
    return url;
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

bool open(const QUrl &url)
{
    if (opener())
        return opener()(url);
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qCInfo(lcApp) << "the desktop did not open" << url.scheme() << "link";
    return opened;
}

void setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

} // namespace PXLinks
