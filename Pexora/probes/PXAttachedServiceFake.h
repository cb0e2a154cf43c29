#pragma once

#include "Pexora/probes/PXAttachedServiceType.h"

// The service without cameras: it never yields and lists nothing.
class PXAttachedServiceFake : public PXAttachedServiceType
{
    Q_OBJECT
public:
    explicit PXAttachedServiceFake(QObject *parent = nullptr);

    PXAttachedServiceCameraMap cameras() const override;
    std::shared_ptr<PXAttachedServiceDelegate> delegate() const override;
    void setDelegate(const std::weak_ptr<PXAttachedServiceDelegate> &delegate) override;

private:
    std::weak_ptr<PXAttachedServiceDelegate> m_delegate;
};
