#pragma once

#include "QuorixCore/OurAppDestination.h"
#include "QuorixCore/QuorixLink.h"

#include <QString>

#include <optional>
#include <variant>

// "App Store", "TestFlight", "Website": the button title of a destination.
QString title(OurAppDestination destination);

// One button of a promoted app: where it leads (also its identity within an app's list) and what
// pressing it does.
struct OurAppAction
{
    // Show the store's product page for the id; the link serves where no product page can be shown.
    struct StoreSheet
    {
        QString productID;
        QuorixLink fallback;
        bool operator==(const StoreSheet &) const = default;
    };
    // Open the link; when the system refuses it and there is a fallback, open that.
    struct Open
    {
        QuorixLink link;
        std::optional<QuorixLink> fallback;
        bool operator==(const Open &) const = default;
    };
    // Open the link into the device's own store; when refused, show the code with the plain link.
    struct OpenOrShowCode
    {
        QuorixLink link;
        QuorixLink code;
        QuorixLink url;
        bool operator==(const OpenOrShowCode &) const = default;
    };
    // Show a QR code of `code` to scan with another device, with `url` as its text.
    struct QrCode
    {
        QuorixLink code;
        QuorixLink url;
        bool operator==(const QrCode &) const = default;
    };
    using Kind = std::variant<StoreSheet, Open, OpenOrShowCode, QrCode>;

    OurAppDestination destination = OurAppDestination::appStore;
    Kind kind;

    QString title() const { return ::title(destination); }
    // False only for a QR code, which leaves this device alone.
    bool opensLink() const { return !std::holds_alternative<QrCode>(kind); }

    bool operator==(const OurAppAction &) const = default;
};
