#pragma once

#include <QUrl>

// The maker's links that the scanner screens offer (share, support, website). The application
// owns their values and hands them down; an empty link disables what would open it.
struct PXScannerLinks {
    QUrl appStoreURL;
    QUrl websiteURL;
    QUrl supportMailURL;

    friend bool operator==(const PXScannerLinks &, const PXScannerLinks &) = default;
};
