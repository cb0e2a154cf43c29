#pragma once

#include <QMetaType>
#include <QList>
#include <QString>

#include <optional>

// One neighbour of the kernel's IPv4 neighbour table, as the ARP sweep lists it.
struct PXArpService {
    QString addr;                      // dotted quad
    std::optional<QString> macAddress; // upper-case hex pairs joined by ":"
    std::optional<QString> vendor;     // from the vendor registry; absent when it has none

    friend bool operator==(const PXArpService &, const PXArpService &) = default;
};

Q_DECLARE_METATYPE(PXArpService)
Q_DECLARE_METATYPE(QList<PXArpService>)
