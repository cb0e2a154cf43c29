#pragma once

#include "Pexora/probes/PXAttachedServiceCamera.h"

#include <QObject>

#include <memory>

class PXAttachedServiceType;

// Told of single cameras as they come and go, on the service's own thread.
class PXAttachedServiceDelegate
{
public:
    virtual ~PXAttachedServiceDelegate() = default;
    virtual void attachedServiceConnected(PXAttachedServiceType *service, const PXAttachedServiceCameraPointer &camera) = 0;
    virtual void attachedServiceDisconnected(PXAttachedServiceType *service, const QString &uniqueID) = 0;
};

// Lists the cameras attached to this computer and follows them as they are connected and
// disconnected. stateChanged() is the stream: every change yields the whole map.
class PXAttachedServiceType : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PXAttachedServiceType() override = default;

    // The map that the stream yielded last; empty before the first yield. Safe from any thread.
    virtual PXAttachedServiceCameraMap cameras() const = 0;

    // Held weakly.
    virtual std::shared_ptr<PXAttachedServiceDelegate> delegate() const = 0;
    virtual void setDelegate(const std::weak_ptr<PXAttachedServiceDelegate> &delegate) = 0;

Q_SIGNALS:
    // Emitted from the service's camera thread; connect with a receiver so it arrives queued.
    void stateChanged(const PXAttachedServiceCameraMap &cameras);
};
