#pragma once

#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/probes/PXV4L2Devices.h"

#include <functional>

// The permission to use the video capture devices. Linux asks no question here: the access that
// this user has to the V4L2 capture nodes is the authorization, and a computer without any
// capture node has nothing to authorize.
class PXCameraPermissionItem : public PXPermissionItem
{
    Q_OBJECT
public:
    // Reads the authorization; the default looks at the nodes under /dev.
    using AuthorizationReader = std::function<Status()>;
    // Whether this user may open the node at `path`.
    using AccessCheck = std::function<bool(const QString &path)>;

    explicit PXCameraPermissionItem(AuthorizationReader reader = {}, QObject *parent = nullptr);

    void refresh() override;
    // Nothing to prompt for: the authorization is read again on the next turn of the event loop.
    void request(Completion completion) override;

    // Authorized when a capture node under `root` can be opened; denied when video nodes exist
    // but this user may open none of them; unsupported when there is no capture node at all.
    static Status authorization(const QString &root, const PXV4L2Devices::Query &query,
                                const AccessCheck &accessible);
    static Status systemAuthorization();

private:
    AuthorizationReader m_reader;
};
