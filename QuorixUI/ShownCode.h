#pragma once

#include "QuorixCore/OurAppDestination.h"
#include "QuorixCore/QuorixLink.h"

#include <QString>

// What the QR code sheet shows: the link a code carries (`code`, possibly a counting link with a
// "from" item) and the plain store or web link it leads to (`url`).
struct ShownCode
{
    QString app;
    OurAppDestination destination = OurAppDestination::appStore;
    QuorixLink code;
    QuorixLink url;

    // Two codes with the same code link are the same sheet, whatever else differs.
    QString id() const { return code.text(); }
    // "<app> · <destination title>".
    QString title() const;

    bool operator==(const ShownCode &) const = default;
};
