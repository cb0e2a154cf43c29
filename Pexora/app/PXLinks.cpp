#include "Pexora/app/PXLinks.h"

#include "Pexora/app/PXAppLog.h"

#include <QDesktopServices>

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
