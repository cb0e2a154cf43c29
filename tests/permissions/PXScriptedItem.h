#pragma once

#include "Pexora/app/PXPermissionItem.h"

// An item whose requests the test answers by hand; counts requests and refreshes.
class PXScriptedItem : public PXPermissionItem
{
    Q_OBJECT
public:
    explicit PXScriptedItem(Kind kind, Status status = Status::notDetermined)
        : PXPermissionItem(kind)
    {
        setStatus(status);
    }

    void refresh() override
    {
        ++refreshes;
        if (platform)
            setStatus(*platform);
    }
    void request(Completion completion) override
    {
        ++requests;
        addCompletion(std::move(completion));
    }

    // Ends the running request, optionally setting a status first.
    void complete(std::optional<Status> status = std::nullopt)
    {
        if (status)
            setStatus(*status);
        finishRequest();
    }
    void set(Status status) { setStatus(status); }
    using PXPermissionItem::setNote;

    std::optional<Status> platform;
    int requests = 0;
    int refreshes = 0;
};
