/*
 * Builds the sheet title from the app name and the destination's title.
 */
#include "QuorixUI/ShownCode.h"

#include "QuorixCore/OurAppAction.h"

#include <QCoreApplication>

QString ShownCode::title() const
{
    return QCoreApplication::translate("QRCodeSheet", "%1 \u00B7 %2").arg(app, ::title(destination));
}
