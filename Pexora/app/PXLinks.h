#pragma once

#include <QUrl>

#include <functional>

// The maker's fixed links, one process-wide constant each, so that every menu and screen that
// offers a link opens the same address; and the one way the program hands a link to the
// user's browser or mail program. Main thread.
namespace PXLinks {

// The product's store page (shared by the scanner window).
const QUrl &appStoreURL();
// The product website.
const QUrl &websiteURL();
// A new message to support, with its subject filled in.
const QUrl &supportMailURL();
// The direct-download archive of the latest build.
const QUrl &latestDownloadURL();

// Where the program may send or fetch anything of its own (update feed, crash reports): https
// anywhere, plain http only to this machine.
bool isServiceAddress(const QUrl &url);

using Opener = std::function<bool(const QUrl &)>;

// Hands `url` to the desktop (browser or mail program). The result is the desktop's answer;
// callers do not act on it.
bool open(const QUrl &url);
// Replaces the desktop with `opener` (tests); an empty function restores the desktop.
void setOpener(Opener opener);

} // namespace PXLinks
