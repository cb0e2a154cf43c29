#pragma once

#include "PXFakeItem.h"

// detailItem("id").addrs({...}).verdict(...): a fake item, an ONVIF one unless told.
inline PXFake detailItem(const QString &id, PXScannerItemType type = PXScannerItemType::onvif)
{
    return PXFake(type, id);
}
