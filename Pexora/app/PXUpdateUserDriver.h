#pragma once

#include "Pexora/app/PXUpdateFeed.h"

#include <QString>

// What the update checker shows the user. The checker decides what happened; a driver only
// presents it. The standard driver uses alerts; tests record the calls instead.
class PXUpdateUserDriver
{
public:
    virtual ~PXUpdateUserDriver() = default;

    // A newer release exists; the driver may offer its download page.
    virtual void showUpdateFound(const PXUpdateFeed::Item &item, const QString &currentVersion) = 0;
    // A check the user asked for found nothing newer.
    virtual void showUpToDate(const QString &currentVersion) = 0;
    // A check the user asked for failed.
    virtual void showUpdateError() = 0;
};
