#pragma once

#include <QObject>
#include <QString>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// Follows video4linux devices as they come and go, through a libudev monitor read on the event
// loop of the thread that owns it. deliver() is the one road from an event to the signals, so
// tests drive hot-plug through it without a kernel or udev daemon.
class PXVideoDeviceMonitor : public QObject
{
    Q_OBJECT
public:
    explicit PXVideoDeviceMonitor(QObject *parent = nullptr);
    ~PXVideoDeviceMonitor() override;

    // Opens the udev monitor; false (and no events) when udev is not there.
    bool start();
    void stop();
    bool isWatching() const { return m_monitor != nullptr; }

    // Hands on one event: "add" reports deviceAdded, "remove" deviceRemoved, any other action
    // nothing. `nodeName` is the device's name in the device root ("video0"); names that do not
    // begin with "video" or that could leave the root are dropped.
    void deliver(const QString &action, const QString &nodeName);

Q_SIGNALS:
    void deviceAdded(const QString &nodeName);
    void deviceRemoved(const QString &nodeName);

private:
    void readEvent();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
