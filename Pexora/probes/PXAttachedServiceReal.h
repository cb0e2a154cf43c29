#pragma once

#include "Pexora/probes/PXAttachedServiceType.h"
#include "Pexora/probes/PXV4L2Devices.h"

#include <chrono>
#include <memory>
#include <mutex>

class PXVideoDeviceMonitor;
class QThread;

// The cameras of this computer from V4L2: the capture nodes under the device root, listed once
// shortly after creation and then followed through udev's connect and disconnect events. Every
// change of the list, and every yield, happens on one serial thread,
// "PXAttachedService.allCamerasLock".
class PXAttachedServiceReal : public PXAttachedServiceType
{
    Q_OBJECT
public:
    struct Config {
        QString deviceRoot = QStringLiteral("/dev");
        PXV4L2Devices::Query query = &PXV4L2Devices::query;
        std::chrono::milliseconds refreshDelay{1000};
        bool watchUdev = true; // tests drive monitor()->deliver() instead
    };

    // One attached camera: its capture device as the driver describes it.
    class Camera : public PXAttachedServiceCamera
    {
    public:
        explicit Camera(PXV4L2Devices::Device captureDevice);
        const PXV4L2Devices::Device &captureDevice() const { return m_captureDevice; }

        QString uniqueID() const override; // the device node
        QString localizedName() const override;
        QString modelID() const override;
        QList<std::shared_ptr<const PXAttachedServiceFormat>> formats() const override;

    private:
        PXV4L2Devices::Device m_captureDevice;
    };

    explicit PXAttachedServiceReal(QObject *parent = nullptr);
    explicit PXAttachedServiceReal(Config config, QObject *parent = nullptr);
    ~PXAttachedServiceReal() override;

    PXAttachedServiceCameraMap cameras() const override;
    std::shared_ptr<PXAttachedServiceDelegate> delegate() const override;
    void setDelegate(const std::weak_ptr<PXAttachedServiceDelegate> &delegate) override;

    // Where connect and disconnect events enter; lives on the service's thread.
    PXVideoDeviceMonitor *monitor() const { return m_monitor; }

private:
    class Lock;
    struct ThreadStopper {
        void operator()(QThread *thread) const;
    };

    // On the lock thread: hands the whole map on.
    void yieldCameras(const PXAttachedServiceCameraMap &cameras);
    void tellDelegate(const PXAttachedServiceCameraPointer &connected, const QString &disconnected);

    std::unique_ptr<QThread, ThreadStopper> m_lockThread;
    Lock *m_lock = nullptr; // lives on m_lockThread, deleted there when it ends
    PXVideoDeviceMonitor *m_monitor = nullptr;

    mutable std::mutex m_mutex; // guards the two below
    PXAttachedServiceCameraMap m_yielded;
    std::weak_ptr<PXAttachedServiceDelegate> m_delegate;
};
