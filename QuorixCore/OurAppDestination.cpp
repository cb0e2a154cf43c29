/*
 * Converts destinations to and from the lowercase texts that a click report sends.
 */
#include "QuorixCore/OurAppDestination.h"

QString rawValue(OurAppDestination destination)
{
    switch (destination) {
    case OurAppDestination::appStore:
        return QStringLiteral("appstore");
    case OurAppDestination::testFlight:
        return QStringLiteral("testflight");
    case OurAppDestination::website:
        return QStringLiteral("website");
    }
    return QString();
}

std::optional<OurAppDestination> ourAppDestinationFromRawValue(const QString &text)
{
    // The reverse lookup compares against rawValue of each destination, so the two directions
    // cannot drift apart; the match is exact, so "AppStore" gives none.
    for (OurAppDestination destination :
         {OurAppDestination::appStore, OurAppDestination::testFlight, OurAppDestination::website}) {
        if (rawValue(destination) == text)
            return destination;
    }
    return std::nullopt;
}
