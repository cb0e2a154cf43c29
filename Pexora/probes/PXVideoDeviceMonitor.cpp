/*
 * Watches for video4linux hot-plug events through a libudev netlink monitor. start() builds the
 * udev context and a monitor filtered to that subsystem, then hangs a QSocketNotifier on its
 * descriptor. Each readable event runs readEvent(), which copies the action and the name and
 * passes them to deliver(), the single place that emits the signals. stop() releases everything
 * and can be called again without harm.
 */
#include "Pexora/probes/PXVideoDeviceMonitor.h"

#include "Pexora/probes/PXProbesLog.h"

#include <QSocketNotifier>

#include <libudev.h>

PXVideoDeviceMonitor::PXVideoDeviceMonitor(QObject *parent)
    : QObject(parent)
{
}

PXVideoDeviceMonitor::~PXVideoDeviceMonitor()
{
    stop();
}

bool PXVideoDeviceMonitor::start()
{
    // While already watching, a second start() creates nothing.
    if (m_monitor)
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        qCDebug(lcProbes) << "no udev monitor for video4linux";
        // stop() releases whatever part of the setup was already created.
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PXVideoDeviceMonitor::readEvent);
    return true;
}

void PXVideoDeviceMonitor::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void PXVideoDeviceMonitor::readEvent()
{
    if (!m_monitor)
        return;
    udev_device *device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    const char *action = udev_device_get_action(device);
    const char *name = udev_device_get_sysname(device);
    const QString actionText = action ? QString::fromUtf8(action) : QString();
    const QString nameText = name ? QString::fromUtf8(name) : QString();
    // The strings are copied into QStrings before the device is released, because the pointers
    // belong to the device.
    udev_device_unref(device);
    deliver(actionText, nameText);
}

void PXVideoDeviceMonitor::deliver(const QString &action, const QString &nodeName)
{
    qCDebug(lcProbes) << "video device event" << action << nodeName;
    if (!nodeName.startsWith(QLatin1String("video")) || nodeName.contains(QLatin1Char('/'))
        || nodeName.contains(QLatin1Char('\0')))
        return;
    if (action == QLatin1String("add"))
        Q_EMIT deviceAdded(nodeName);
    else if (action == QLatin1String("remove"))
        Q_EMIT deviceRemoved(nodeName);
}
