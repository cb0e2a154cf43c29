#pragma once

#include "Pexora/app/PXUpdateUserDriver.h"

// The standard update interface: a non-blocking alert per outcome. "Open Download Page" hands
// the release's page to the browser; nothing is downloaded or run by the program itself.
class PXStandardUpdateUserDriver final : public PXUpdateUserDriver
{
public:
    static constexpr const char *alertObjectName = "PXUpdateAlert";

    void showUpdateFound(const PXUpdateFeed::Item &item, const QString &currentVersion) override;
    void showUpToDate(const QString &currentVersion) override;
    void showUpdateError() override;
};
