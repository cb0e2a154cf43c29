/*
 * Lists the V4L2 capture devices under a device root as cameras. A Lock object on its own thread
 * owns the working map: it rebuilds the map once, after a delay, from the construction, and
 * updates it on add and remove events that the video device monitor queues to it. After each
 * change it hands a copy of the whole map to the service, which stores it under a mutex and emits
 * stateChanged. Each single add or remove is also passed to the delegate through a call queued
 * onto the service's thread. Destruction removes the monitor before releasing the lock's thread.
 */
#include "Pexora/probes/PXAttachedServiceReal.h"

#include "Pexora/probes/PXProbesLog.h"
#include "Pexora/probes/PXVideoDeviceMonitor.h"

#include <QDir>
#include <QThread>
#include <QTimer>

#include <linux/videodev2.h>

namespace {

class Format : public PXAttachedServiceFormat
{
public:
    explicit Format(PXV4L2Devices::Format format)
        : m_format(std::move(format))
    {
    }
    quint32 pixelFormat() const override { return m_format.pixelFormat; }
    QString fourCC() const override { return PXV4L2Devices::fourCC(m_format.pixelFormat); }
    QString formatDescription() const override { return m_format.description; }
    bool isCompressed() const override { return m_format.flags & V4L2_FMT_FLAG_COMPRESSED; }
    bool isEmulated() const override { return m_format.flags & V4L2_FMT_FLAG_EMULATED; }
    QList<QSize> frameSizes() const override { return m_format.frameSizes; }
    // The area is compared in 64 bits so that width times height cannot overflow int. An empty
    // list yields a default QSize. Ties keep the earlier size: for 640x480, 1280x720, 720x1280 the
    // result is 1280x720.
    QSize largestFrameSize() const override
    {
        QSize largest;
        for (const QSize &size : m_format.frameSizes) {
            if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height() || largest.isEmpty())
                largest = size;
        }
        return largest;
    }

private:
    PXV4L2Devices::Format m_format;
};

// Text for the debug log: path, card, driver and bus info of the node.
QString describe(const PXV4L2Devices::Device &device)
{
    return QStringLiteral("%1 (%2, %3, %4)").arg(device.path, device.card, device.driver, device.busInfo);
}

} // namespace

// The serial queue of the camera list: only its methods touch allCameras.
class PXAttachedServiceReal::Lock : public QObject
{
public:
    Lock(PXAttachedServiceReal *service, Config config)
        : m_service(service)
        , m_config(std::move(config))
    {
    }

    void scheduleRefresh()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        QTimer::singleShot(m_config.refreshDelay, this, &Lock::refresh);
    }

    // Rebuilds the map from scratch and yields it even when it is empty. Nodes that are not
    // capture devices are skipped, as are IDs containing "__".
    void refresh()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        m_allCameras.clear();
        for (const QString &path : PXV4L2Devices::deviceNodes(m_config.deviceRoot)) {
            const std::optional<PXV4L2Devices::Device> device = query(path);
            if (!device || !PXV4L2Devices::isCapture(*device))
                continue;
            const auto camera = std::make_shared<const Camera>(*device);
            if (camera->uniqueID().contains(QLatin1String("__")))
                continue;
            m_allCameras.insert(camera->uniqueID(), camera);
        }
        m_service->yieldCameras(m_allCameras);
    }

    // Adds or replaces the entry keyed by the node's path. It yields the whole map first, then
    // tells the delegate with an empty disconnected ID.
    void connected(const QString &nodeName)
    {
        Q_ASSERT(QThread::currentThread() == thread());
        const QString path = QDir(m_config.deviceRoot).filePath(nodeName);
        const std::optional<PXV4L2Devices::Device> device = query(path);
        qCDebug(lcProbes).noquote() << QStringLiteral("notification.object = ")
                + (device ? describe(*device) : path + QStringLiteral(" (no V4L2 device)"));
        // Only a capture node is a camera; a camera's metadata node arrives alongside it.
        if (!device || !PXV4L2Devices::isCapture(*device))
            return;
        const auto camera = std::make_shared<const Camera>(*device);
        m_allCameras.insert(camera->uniqueID(), camera);
        m_service->yieldCameras(m_allCameras);
        m_service->tellDelegate(camera, QString());
    }

    // The whole map is yielded even for an unlisted node. The delegate hears only of a camera that
    // was actually removed.
    void disconnected(const QString &nodeName)
    {
        Q_ASSERT(QThread::currentThread() == thread());
        // The node is gone and can no longer be asked; its path is its identity.
        const QString uniqueID = QDir(m_config.deviceRoot).filePath(nodeName);
        qCDebug(lcProbes).noquote() << QStringLiteral("notification.object = ") + uniqueID;
        const bool listed = m_allCameras.remove(uniqueID) > 0;
        m_service->yieldCameras(m_allCameras);
        if (listed)
            m_service->tellDelegate(nullptr, uniqueID);
    }

private:
    // Without a configured query function, every node counts as no device, so every refresh yields
    // an empty map.
    std::optional<PXV4L2Devices::Device> query(const QString &path) const
    {
        return m_config.query ? m_config.query(path) : std::nullopt;
    }

    PXAttachedServiceReal *m_service;
    const Config m_config;
    PXAttachedServiceCameraMap m_allCameras;
};

PXAttachedServiceReal::Camera::Camera(PXV4L2Devices::Device captureDevice)
    : m_captureDevice(std::move(captureDevice))
{
}

// The device path is the key. disconnected looks a camera up by deviceRoot joined with the node
// name, so the two must match.
QString PXAttachedServiceReal::Camera::uniqueID() const
{
    return m_captureDevice.path;
}

QString PXAttachedServiceReal::Camera::localizedName() const
{
    return m_captureDevice.card;
}

QString PXAttachedServiceReal::Camera::modelID() const
{
    return m_captureDevice.driver;
}

// Builds new Format wrappers on each call, one per format of the device.
QList<std::shared_ptr<const PXAttachedServiceFormat>> PXAttachedServiceReal::Camera::formats() const
{
    QList<std::shared_ptr<const PXAttachedServiceFormat>> list;
    for (const PXV4L2Devices::Format &format : m_captureDevice.formats)
        list.append(std::make_shared<const Format>(format));
    return list;
}

// Quits the event loop and waits for it, so that finished fires and the lock's deleteLater runs
// before the thread object is deleted.
void PXAttachedServiceReal::ThreadStopper::operator()(QThread *thread) const
{
    thread->quit();
    thread->wait();
    delete thread;
}

PXAttachedServiceReal::PXAttachedServiceReal(QObject *parent)
    : PXAttachedServiceReal(Config{}, parent)
{
}

PXAttachedServiceReal::PXAttachedServiceReal(Config config, QObject *parent)
    : PXAttachedServiceType(parent)
    , m_lockThread(new QThread)
    , m_monitor(new PXVideoDeviceMonitor(this))
{
    // Read here because config is moved into the Lock on the next lines.
    const bool watchUdev = config.watchUdev;
    m_lockThread->setObjectName(QStringLiteral("PXAttachedService.allCamerasLock"));
    m_lock = new Lock(this, std::move(config));
    m_lock->moveToThread(m_lockThread.get());
    // The lock is deleted on its own thread once that thread's loop ends.
    connect(m_lockThread.get(), &QThread::finished, m_lock, &QObject::deleteLater);
    m_lockThread->start();

    // Events arrive on this thread and hop onto the lock.
    connect(m_monitor, &PXVideoDeviceMonitor::deviceAdded, m_lock, &Lock::connected, Qt::QueuedConnection);
    connect(m_monitor, &PXVideoDeviceMonitor::deviceRemoved, m_lock, &Lock::disconnected, Qt::QueuedConnection);
    if (watchUdev)
        m_monitor->start();
    // The first listing is queued onto the lock's thread, which then waits refreshDelay before
    // refresh runs.
    QMetaObject::invokeMethod(m_lock, &Lock::scheduleRefresh, Qt::QueuedConnection);
}

PXAttachedServiceReal::~PXAttachedServiceReal()
{
    // No event may reach the lock once it stops; the lock must not outlive this object.
    delete m_monitor;
    m_monitor = nullptr;
    m_lockThread.reset();
}

// Any thread may call this. It returns a copy of the last yielded map.
PXAttachedServiceCameraMap PXAttachedServiceReal::cameras() const
{
    std::lock_guard lock(m_mutex);
    return m_yielded;
}

std::shared_ptr<PXAttachedServiceDelegate> PXAttachedServiceReal::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void PXAttachedServiceReal::setDelegate(const std::weak_ptr<PXAttachedServiceDelegate> &delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

// Runs on the lock's thread. The signal is emitted after the mutex is released, so a directly
// connected slot that calls cameras() does not wait on a lock this thread holds.
void PXAttachedServiceReal::yieldCameras(const PXAttachedServiceCameraMap &cameras)
{
    {
        std::lock_guard lock(m_mutex);
        m_yielded = cameras;
    }
    Q_EMIT stateChanged(cameras);
}

// A null connected pointer means a disconnection. The delegate is looked up when the queued call
// runs on this object's thread, so a delegate already released by then gets nothing.
void PXAttachedServiceReal::tellDelegate(const PXAttachedServiceCameraPointer &connected, const QString &disconnected)
{
    QMetaObject::invokeMethod(
        this,
        [this, connected, disconnected] {
            const std::shared_ptr<PXAttachedServiceDelegate> d = delegate();
            if (!d)
                return;
            if (connected)
                d->attachedServiceConnected(this, connected);
            else
                d->attachedServiceDisconnected(this, disconnected);
        },
        Qt::QueuedConnection);
}
