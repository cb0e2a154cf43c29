#include "Pexora/app/PXLinks.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXBundleInfo.h"

#include "QuorixUI/DesktopOpener.h"

#include <QApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace {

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
    QPointer<QWidget> parent(over ? over : QApplication::activeWindow());
    auto answer = [url, parent](bool opened) {
        if (opened)
            return;
        qCInfo(lcApp) << "nothing on this computer opened the" << url.scheme() << "link";
        showNotOpened(url, parent);
    };
    if (opener())
        opener()(url, std::move(answer));
    else if (url.isValid() && !url.isEmpty()) // a link the build leaves unset opens nothing, silently
        DesktopOpener::open(url, nullptr, std::move(answer));
}

QMessageBox *showNotOpened(const QUrl &url, QWidget *over)
{
    // The address, so that it can be copied or typed elsewhere; an address from outside (an
    // update feed's page) is cut short rather than stretching the message.
    constexpr int longestAddress = 160;
    QString address = url.scheme() == QLatin1String("mailto") ? url.path() : url.toDisplayString();
    if (address.size() > longestAddress)
        address = address.left(longestAddress / 2) + QChar(0x2026) + address.right(longestAddress / 2 - 1);
    // One plain-text label: the informative label of a message box would take rich text.
    const QString text = DesktopOpener::notOpenedText(url) + QStringLiteral("\n\n") + QObject::tr("Address: %1").arg(address);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pexora"), QString(), QMessageBox::Ok, over);
    box->setObjectName(QLatin1String(notOpenedAlertName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
    return box;
}

void setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

} // namespace PXLinks
