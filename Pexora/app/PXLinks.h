#pragma once

#include <QUrl>

#include <functional>

class PXBundleInfo;
class QWidget;

// The maker's links, one process-wide constant each, so that every menu and screen that offers a
// link opens the same address; and the way the application's menus and screens hand a link to the
// user's browser or mail program. Their values are build settings kept in the bundle information;
// a link that is not set (or not usable) is empty, and whatever would open it is hidden or
// disabled. Main thread.
namespace PXLinks {

// The four links, as read from bundle information.
struct Values {
    QUrl appStoreURL;
    QUrl websiteURL;
    QUrl supportMailURL;
    QUrl latestDownloadURL;
    friend bool operator==(const Values &, const Values &) = default;
};
Values fromBundle(const PXBundleInfo &info);

// An absolute https address with a host, else an empty link.
QUrl webLink(const QString &text);
// A new message to `address` with the subject "Pexora Support Inquiry"; empty unless `address`
// is one plain mail address.
QUrl supportMail(const QString &address);

// The product's store page (shared by the scanner window).
const QUrl &appStoreURL();
// The product website.
const QUrl &websiteURL();
// A new message to support, with its subject filled in.
const QUrl &supportMailURL();
// The direct-download archive of the latest build.
const QUrl &latestDownloadURL();
// Replaces the four links (tests); screens and menus built afterwards follow them.
void setValues(const Values &links);

// Where the program may send or fetch anything of its own (update feed, crash reports): https
// anywhere, plain http only to this machine.
bool isServiceAddress(const QUrl &url);

// Opens a link and answers later, once, whether anything took it.
using Opener = std::function<void(const QUrl &, std::function<void(bool opened)>)>;

// Hands `url` to the desktop (browser or mail program, DesktopOpener::openOrSay). When the
// desktop answers that nothing took it, a small message over `over` (none: the window active now)
// says so.
void open(const QUrl &url, QWidget *over = nullptr);
// Replaces the desktop with `opener` (tests); an empty function restores the desktop.
void setOpener(Opener opener);

} // namespace PXLinks
