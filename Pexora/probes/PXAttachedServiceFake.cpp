/*
 * Reports no cameras ever, and keeps only a weak reference to the delegate, handing out a strong
 * pointer while its owner still lives.
 */
#include "Pexora/probes/PXAttachedServiceFake.h"

PXAttachedServiceFake::PXAttachedServiceFake(QObject *parent)
    : PXAttachedServiceType(parent)
{
}

PXAttachedServiceCameraMap PXAttachedServiceFake::cameras() const
{
    return {};
}

std::shared_ptr<PXAttachedServiceDelegate> PXAttachedServiceFake::delegate() const
{
    return m_delegate.lock();
}

void PXAttachedServiceFake::setDelegate(const std::weak_ptr<PXAttachedServiceDelegate> &delegate)
{
    m_delegate = delegate;
}
