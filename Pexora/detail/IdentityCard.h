#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/ui/PXCardBackground.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The "Identity" section: the device's addresses, hardware address, vendor and host name, and
// for a merged device record when it was first seen and which probes found it.
class IdentityCard : public PXCardBackground
{
    Q_OBJECT

public:
    struct Row {
        QString label;
        QStringList values;
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit IdentityCard(const PXScannerItem &item, QWidget *parent = nullptr);

    // "IP Address(es)", "MAC Address", "Vendor", "Host Name", each when there is something to say.
    static QList<Row> rows(const PXScannerItem &item);
    // A time of day with seconds, in the user's locale and time zone.
    static QString timeOfDay(const QDateTime &time, const QLocale &locale);
};
