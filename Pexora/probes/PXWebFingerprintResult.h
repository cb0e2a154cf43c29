#pragma once

#include "Pexora/probes/DataLoaderResult.h"

#include <QString>
#include <QStringList>

#include <optional>

// One web endpoint of a host that answered, with what it revealed about the device.
struct PXWebFingerprintResult {
    DataLoaderResult response;       // as the fetcher returned it, with data always absent
    std::optional<QString> title;    // at most 200 characters
    QStringList cameraTerms;         // vendor terms found, then camera phrases found, table order
    QStringList networkTerms;        // network-equipment terms found, table order

    friend bool operator==(const PXWebFingerprintResult &, const PXWebFingerprintResult &) = default;
};
