#pragma once

#include <QHash>
#include <QString>

// Names the maker of a network interface from the leading digits of its hardware address, from
// the IEEE assignment blocks (MA-S 9, MA-M 7, MA-L 6 hex digits) shipped as OUIRegistry.json.
class PXVendorRegistry
{
public:
    // A null text means absent, both ways. Safe from any thread; the registry loads on first use.
    static QString vendorForMAC(const QString &macAddress);

    // Parses a registry file; an unreadable or malformed file gives an empty registry.
    static QHash<QString, QString> load(const QString &path);
    static QString lookup(const QHash<QString, QString> &registry, const QString &macAddress);

    static QString resourcePath();
};

// The free-function form the probes call.
inline QString vendorForMAC(const QString &macAddress)
{
    return PXVendorRegistry::vendorForMAC(macAddress);
}
