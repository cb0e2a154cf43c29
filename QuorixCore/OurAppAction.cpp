/*
 * Maps each destination to its button title.
 */
#include "QuorixCore/OurAppAction.h"

QString title(OurAppDestination destination)
{
    switch (destination) {
    case OurAppDestination::appStore:
        return QStringLiteral("App Store");
    case OurAppDestination::testFlight:
        return QStringLiteral("TestFlight");
    case OurAppDestination::website:
        return QStringLiteral("Website");
    }
    // Only a value outside the three enumerators reaches this, and it gets an empty title.
    return QString();
}
