#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <memory>

// One format that a camera can deliver.
class PXAttachedServiceFormat
{
public:
    virtual ~PXAttachedServiceFormat() = default;

    virtual quint32 pixelFormat() const = 0; // four-character code
    virtual QString fourCC() const = 0;      // the code as text, "YUYV"
    virtual QString formatDescription() const = 0;
    virtual bool isCompressed() const = 0;
    virtual bool isEmulated() const = 0; // converted in software by the driver stack
    virtual QList<QSize> frameSizes() const = 0;
    virtual QSize largestFrameSize() const = 0; // empty when no size is known
};

// One camera attached to this computer.
class PXAttachedServiceCamera
{
public:
    virtual ~PXAttachedServiceCamera() = default;

    virtual QString uniqueID() const = 0;
    virtual QString localizedName() const = 0;
    virtual QString modelID() const = 0;
    virtual QList<std::shared_ptr<const PXAttachedServiceFormat>> formats() const = 0;
};

using PXAttachedServiceCameraPointer = std::shared_ptr<const PXAttachedServiceCamera>;
// The cameras present, by unique identifier.
using PXAttachedServiceCameraMap = QMap<QString, PXAttachedServiceCameraPointer>;

Q_DECLARE_METATYPE(PXAttachedServiceCameraMap)
