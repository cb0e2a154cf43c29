/*
 * Tests the Linux camera service against a temporary directory that plays the device tree, with a
 * fake capability query keyed by node name. Each test's init makes a fresh directory and a fresh
 * driver table. config() points a PXAttachedServiceReal at both, with udev watching off and a
 * short refresh delay, so hot-plug is driven only by calling deliver on the service's monitor.
 * Yields collects every stateChanged map on the test thread, and tests read the maps in order
 * through wait and takeFirst. The static PXV4L2Devices helpers, the monitor's name filter and the
 * fake service, which never yields, are also checked on their own.
 */
#include "Pexora/probes/PXAttachedServiceFake.h"
#include "Pexora/probes/PXAttachedServiceReal.h"
#include "Pexora/probes/PXVideoDeviceMonitor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <linux/videodev2.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// Fake capabilities by node name; nodes the table lacks are no V4L2 devices.
struct FakeDrivers {
    // Guards byName, asked and askedOn, because the service calls the query on its own thread
    // while the test thread adds entries.
    std::mutex mutex;
    // Keyed by bare file name such as video0, not by full path, so one table serves whatever root
    // the test uses.
    QHash<QString, PXV4L2Devices::Device> byName;
    // Every name queried, in call order, including names with no entry and repeats.
    QStringList asked;
    // Thread of the most recent query; stays null until the first query runs.
    QThread *askedOn = nullptr;

    // Adding a name again replaces its earlier entry. Driver and format are the same for every
    // node, and busInfo ends with the name, so two nodes with the same card still differ in bus
    // info.
    void add(const QString &name, quint32 capabilities, quint32 deviceCaps, const QString &card)
    {
        PXV4L2Devices::Device device;
        device.driver = QStringLiteral("uvcvideo");
        device.card = card;
        device.busInfo = QStringLiteral("usb-0000:00:14.0-") + name;
        device.capabilities = capabilities;
        device.deviceCaps = deviceCaps;
        // Two sizes let largestFrameSize be checked: 1280x720 is chosen over 640x480.
        device.formats = {{v4l2_fourcc('M', 'J', 'P', 'G'), QStringLiteral("Motion-JPEG"), V4L2_FMT_FLAG_COMPRESSED,
                           {QSize(640, 480), QSize(1280, 720)}}};
        std::lock_guard lock(mutex);
        byName.insert(name, device);
    }

    // The closure captures this as a raw pointer, so the table must outlive the service holding
    // the query. The test keeps it in a shared_ptr member that lives past each test's local
    // service.
    PXV4L2Devices::Query query()
    {
        return [this](const QString &path) -> std::optional<PXV4L2Devices::Device> {
            std::lock_guard lock(mutex);
            // Recorded before the lookup, so nodes the table refuses are logged too.
            asked.append(QFileInfo(path).fileName());
            askedOn = QThread::currentThread();
            const auto it = byName.constFind(QFileInfo(path).fileName());
            if (it == byName.constEnd())
                return std::nullopt;
            PXV4L2Devices::Device device = *it;
            // The path is taken from the argument, so the service's map is keyed by full path
            // while the table stays keyed by name.
            device.path = path;
            return device;
        };
    }
};

// Capability set of a camera's capture node.
constexpr quint32 capture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
// Capability set of a camera's metadata node.
constexpr quint32 metadata = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
// Marks deviceCaps as valid. Without this flag, isCapture goes by capabilities alone, as the data
// rows show.
constexpr quint32 withDeviceCaps = V4L2_CAP_DEVICE_CAPS;

// Logs each delegate callback as + or - followed by the camera's uniqueID, in call order. In
// hotPlug those IDs are full paths under the root.
class RecordingDelegate : public PXAttachedServiceDelegate
{
public:
    void attachedServiceConnected(PXAttachedServiceType *, const PXAttachedServiceCameraPointer &camera) override
    {
        events.append(QStringLiteral("+") + camera->uniqueID());
    }
    void attachedServiceDisconnected(PXAttachedServiceType *, const QString &uniqueID) override
    {
        events.append(QStringLiteral("-") + uniqueID);
    }
    QStringList events;
};

// Reduces a camera map to bare file names, in the map's own iteration order.
QStringList names(const PXAttachedServiceCameraMap &cameras)
{
    QStringList list;
    for (auto it = cameras.cbegin(); it != cameras.cend(); ++it)
        list.append(QFileInfo(it.key()).fileName());
    return list;
}

// What the stream yields, received queued on the test's thread as a subscriber would.
class Yields : public QObject
{
public:
    // With the default connection type, a signal emitted from another thread arrives queued. Maps
    // are therefore appended only while this thread runs its event loop, as qWaitFor does.
    explicit Yields(PXAttachedServiceType *service)
    {
        connect(service, &PXAttachedServiceType::stateChanged, this,
                [this](const PXAttachedServiceCameraMap &cameras) { maps.append(cameras); });
    }
    // Waits for the next yield; false when none comes in time.
    bool wait(int ms = 2000)
    {
        // qWaitFor spins the event loop, which is what lets queued maps land. It returns true as
        // soon as one unread map exists, and false after ms milliseconds without one.
        return QTest::qWaitFor([&] { return maps.size() > taken; }, ms);
    }
    // Reads in arrival order without removing anything, so maps keeps the whole history. Call it
    // only after wait or pending shows an unread map, since at() does no bounds handling here.
    PXAttachedServiceCameraMap takeFirst() { return maps.at(taken++); }
    qsizetype pending() const { return maps.size() - taken; }

    QList<PXAttachedServiceCameraMap> maps;
    qsizetype taken = 0;
};

} // namespace

// The attached-camera service over a fixture device tree with fake drivers: which nodes count as
// cameras, the one refresh, hot-plug through the monitor's seam, and the fake variant.
class tst_PXAttachedService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void nodeCapabilities_data();
    void nodeCapabilities();
    void deviceNodesInNumberOrder();
    void realQueryRefusesNonDevices();
    void refreshListsCaptureNodes();
    void hotPlug();
    void removedUnknownDeviceYieldsUnchangedMap();
    void monitorDropsForeignNames_data();
    void monitorDropsForeignNames();
    void udevMonitorStartsAndStops();
    void fakeNeverYields();

private:
    // Recreated in every init, so files touched in one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<FakeDrivers> m_drivers;
    PXAttachedServiceReal::Config config() const;
    void touch(const QString &name);
};

void tst_PXAttachedService::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_drivers = std::make_shared<FakeDrivers>();
}

// Udev stays off so that only deliver() drives hot-plug and the machine's real devices never enter
// a test. The 50 ms delay keeps the first listing quick.
PXAttachedServiceReal::Config tst_PXAttachedService::config() const
{
    PXAttachedServiceReal::Config c;
    c.deviceRoot = m_root->path();
    c.query = m_drivers->query();
    c.refreshDelay = 50ms;
    c.watchUdev = false;
    return c;
}

void tst_PXAttachedService::touch(const QString &name)
{
    // An empty regular file is enough for deviceNodes to list the name. Whether it counts as a
    // device is left to the fake query.
    QFile file(QDir(m_root->path()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void tst_PXAttachedService::nodeCapabilities_data()
{
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<quint32>("deviceCaps");
    QTest::addColumn<bool>("isCapture");

    QTest::newRow("capture, no device caps") << capture << quint32(0) << true;
    // The multi-planar capture flag alone is enough.
    QTest::newRow("multi-planar capture") << quint32(V4L2_CAP_VIDEO_CAPTURE_MPLANE) << quint32(0) << true;
    QTest::newRow("node caps say capture") << (capture | metadata | withDeviceCaps) << capture << true;
    // A camera's metadata node reports the device's capture ability but not its own.
    QTest::newRow("metadata node of a camera") << (capture | metadata | withDeviceCaps) << metadata << false;
    // deviceCaps says metadata here but is ignored, because V4L2_CAP_DEVICE_CAPS is missing from
    // capabilities.
    QTest::newRow("device caps ignored without the flag") << capture << metadata << true;
    // Output without capture is not a camera.
    QTest::newRow("output only") << quint32(V4L2_CAP_VIDEO_OUTPUT) << quint32(0) << false;
    QTest::newRow("nothing") << quint32(0) << quint32(0) << false;
}

void tst_PXAttachedService::nodeCapabilities()
{
    QFETCH(quint32, capabilities);
    QFETCH(quint32, deviceCaps);
    QFETCH(bool, isCapture);
    PXV4L2Devices::Device device;
    device.capabilities = capabilities;
    device.deviceCaps = deviceCaps;
    QCOMPARE(PXV4L2Devices::isCapture(device), isCapture);
}

void tst_PXAttachedService::deviceNodesInNumberOrder()
{
    // Only names starting with video are listed. Numbered suffixes sort by value, so video2 comes
    // before video10, and the others follow with videoX before video__1. media0 and vbi0 drop out.
    for (const char *name : {"video10", "video2", "video0", "videoX", "media0", "vbi0", "video__1"})
        touch(QString::fromLatin1(name));
    QStringList found;
    for (const QString &path : PXV4L2Devices::deviceNodes(m_root->path()))
        found.append(QFileInfo(path).fileName());
    QCOMPARE(found, (QStringList{QStringLiteral("video0"), QStringLiteral("video2"), QStringLiteral("video10"),
                                 QStringLiteral("videoX"), QStringLiteral("video__1")}));
    // A root that does not exist gives an empty list rather than an error.
    QVERIFY(PXV4L2Devices::deviceNodes(m_root->path() + QStringLiteral("/missing")).isEmpty());
}

void tst_PXAttachedService::realQueryRefusesNonDevices()
{
    touch(QStringLiteral("video0"));
    // The real query refuses an empty regular file, a name that does not exist, and a character
    // device that is not V4L2.
    QCOMPARE(PXV4L2Devices::query(QDir(m_root->path()).filePath(QStringLiteral("video0"))), std::nullopt);
    QCOMPARE(PXV4L2Devices::query(QDir(m_root->path()).filePath(QStringLiteral("video9"))), std::nullopt);
    QCOMPARE(PXV4L2Devices::query(QStringLiteral("/dev/null")), std::nullopt); // a character device, not V4L2
}

void tst_PXAttachedService::refreshListsCaptureNodes()
{
    // video1 is Cam A's metadata node and video__3 fails the identifier test of the first listing.
    // video4 has no table entry and media0 is not a video node, so only video0 and video2 should
    // survive.
    for (const char *name : {"video0", "video1", "video2", "video__3", "video4", "media0"})
        touch(QString::fromLatin1(name));
    m_drivers->add(QStringLiteral("video0"), capture | metadata | withDeviceCaps, capture, QStringLiteral("Cam A"));
    m_drivers->add(QStringLiteral("video1"), capture | metadata | withDeviceCaps, metadata, QStringLiteral("Cam A"));
    m_drivers->add(QStringLiteral("video2"), capture, 0, QStringLiteral("Cam B"));
    m_drivers->add(QStringLiteral("video__3"), capture, 0, QStringLiteral("Virtual"));
    // video4 has no driver behind it: not listed.

    PXAttachedServiceReal service(config());
    Yields yields(&service);
    // The first listing arrives on its own after refreshDelay, with no monitor event.
    QVERIFY(yields.wait(2000));
    QCOMPARE(yields.pending(), 1);
    const auto cameras = yields.takeFirst();
    QCOMPARE(names(cameras), (QStringList{QStringLiteral("video0"), QStringLiteral("video2")}));
    // cameras() holds the same keys as the map that was yielded.
    QCOMPARE(service.cameras().keys(), cameras.keys());

    const PXAttachedServiceCameraPointer a = cameras.value(QDir(m_root->path()).filePath(QStringLiteral("video0")));
    QVERIFY(a);
    QCOMPARE(a->localizedName(), QStringLiteral("Cam A"));
    // modelID is filled from the driver field, and localizedName from the card.
    QCOMPARE(a->modelID(), QStringLiteral("uvcvideo"));
    QCOMPARE(a->formats().size(), 1);
    // The fourcc built from M, J, P, G reads back as the text MJPG.
    QCOMPARE(a->formats().first()->fourCC(), QStringLiteral("MJPG"));
    QVERIFY(a->formats().first()->isCompressed());
    QCOMPARE(a->formats().first()->largestFrameSize(), QSize(1280, 720));

    // The devices are asked on the list's own thread, never on the caller's.
    QVERIFY(m_drivers->askedOn && m_drivers->askedOn != QThread::currentThread());
    // The name identifies the service's own worker thread.
    QCOMPARE(m_drivers->askedOn->objectName(), QStringLiteral("PXAttachedService.allCamerasLock"));
    // Only once.
    QVERIFY(!yields.wait(300));
}

void tst_PXAttachedService::hotPlug()
{
    // video5, video6 and video__7 have table entries but no files, so the first listing sees only
    // video0.
    touch(QStringLiteral("video0"));
    m_drivers->add(QStringLiteral("video0"), capture, 0, QStringLiteral("Built-in"));
    m_drivers->add(QStringLiteral("video5"), capture | metadata | withDeviceCaps, capture, QStringLiteral("USB"));
    m_drivers->add(QStringLiteral("video6"), capture | metadata | withDeviceCaps, metadata, QStringLiteral("USB"));
    m_drivers->add(QStringLiteral("video__7"), capture, 0, QStringLiteral("Virtual"));

    PXAttachedServiceReal service(config());
    // setDelegate takes a shared_ptr, and delegate() gives back that same pointer.
    auto delegate = std::make_shared<RecordingDelegate>();
    service.setDelegate(delegate);
    QCOMPARE(service.delegate(), delegate);
    Yields yields(&service);
    QVERIFY(yields.wait(2000));
    QCOMPARE(names(yields.takeFirst()), QStringList{QStringLiteral("video0")});

    // A camera arrives with its capture node and its metadata node; only the first is a camera.
    service.monitor()->deliver(QStringLiteral("add"), QStringLiteral("video5"));
    // The qWait below gives a second map time to arrive. A pending count of one shows that both
    // adds were folded into a single updated map, and that the metadata node video6 was left out.
    service.monitor()->deliver(QStringLiteral("add"), QStringLiteral("video6"));
    QVERIFY(yields.wait(2000));
    QTest::qWait(200);
    QCOMPARE(yields.pending(), 1);
    QCOMPARE(names(yields.takeFirst()),
             (QStringList{QStringLiteral("video0"), QStringLiteral("video5")}));

    // A connected device is not held to the identifier test of the first listing.
    service.monitor()->deliver(QStringLiteral("add"), QStringLiteral("video__7"));
    // Added through the monitor, video__7 is listed even though the first refresh would have
    // dropped it.
    QVERIFY(yields.wait(2000));
    QCOMPARE(names(yields.takeFirst()),
             (QStringList{QStringLiteral("video0"), QStringLiteral("video5"), QStringLiteral("video__7")}));

    // A change to a listed camera and a remove come together. The next map drops video0 and keeps
    // video5 only once.
    service.monitor()->deliver(QStringLiteral("change"), QStringLiteral("video5"));
    service.monitor()->deliver(QStringLiteral("remove"), QStringLiteral("video0"));
    QVERIFY(yields.wait(2000));
    QCOMPARE(names(yields.takeFirst()),
             (QStringList{QStringLiteral("video5"), QStringLiteral("video__7")}));
    QCOMPARE(names(service.cameras()), (QStringList{QStringLiteral("video5"), QStringLiteral("video__7")}));

    // Delegate calls can land later than the map, so the test waits for all three. The change
    // event adds no call of its own.
    QTRY_COMPARE(delegate->events.size(), 3);
    // uniqueID is the full path, the root followed by the node name.
    const QString root = m_root->path() + QLatin1Char('/');
    QCOMPARE(delegate->events, (QStringList{QStringLiteral("+") + root + QStringLiteral("video5"),
                                            QStringLiteral("+") + root + QStringLiteral("video__7"),
                                            QStringLiteral("-") + root + QStringLiteral("video0")}));
}

// Removing a name that was never listed still yields, and the map equals the one before.
void tst_PXAttachedService::removedUnknownDeviceYieldsUnchangedMap()
{
    touch(QStringLiteral("video0"));
    m_drivers->add(QStringLiteral("video0"), capture, 0, QStringLiteral("Built-in"));
    PXAttachedServiceReal service(config());
    Yields yields(&service);
    QVERIFY(yields.wait(2000));
    const auto before = yields.takeFirst();

    service.monitor()->deliver(QStringLiteral("remove"), QStringLiteral("video3"));
    QVERIFY(yields.wait(2000));
    QCOMPARE(yields.takeFirst(), before);
}

void tst_PXAttachedService::monitorDropsForeignNames_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    // added and removed count emissions of deviceAdded and deviceRemoved for a single deliver
    // call.
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");

    QTest::newRow("add") << QStringLiteral("add") << QStringLiteral("video3") << 1 << 0;
    QTest::newRow("remove") << QStringLiteral("remove") << QStringLiteral("video3") << 0 << 1;
    // Actions other than add and remove are not forwarded.
    QTest::newRow("other action") << QStringLiteral("bind") << QStringLiteral("video3") << 0 << 0;
    QTest::newRow("not a video node") << QStringLiteral("add") << QStringLiteral("media0") << 0 << 0;
    // A name that starts with video but carries path parts is refused.
    QTest::newRow("leaves the root") << QStringLiteral("add") << QStringLiteral("video/../../etc") << 0 << 0;
    QTest::newRow("empty") << QStringLiteral("add") << QString() << 0 << 0;
}

void tst_PXAttachedService::monitorDropsForeignNames()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(int, added);
    QFETCH(int, removed);
    // A monitor that was never started still filters and emits from deliver.
    PXVideoDeviceMonitor monitor;
    QSignalSpy addSpy(&monitor, &PXVideoDeviceMonitor::deviceAdded);
    QSignalSpy removeSpy(&monitor, &PXVideoDeviceMonitor::deviceRemoved);
    monitor.deliver(action, name);
    QCOMPARE(addSpy.size(), added);
    QCOMPARE(removeSpy.size(), removed);
}

void tst_PXAttachedService::udevMonitorStartsAndStops()
{
    PXVideoDeviceMonitor monitor;
    // start can fail where udev is unavailable; the test only requires isWatching to agree with
    // its result.
    const bool started = monitor.start();
    QCOMPARE(monitor.isWatching(), started);
    monitor.stop();
    QVERIFY(!monitor.isWatching());
    // The real service runs without udev, too.
    PXAttachedServiceReal::Config c = config();
    // With udev on, the service still yields its first listing whether or not the monitor managed
    // to start.
    c.watchUdev = true;
    PXAttachedServiceReal service(c);
    Yields yields(&service);
    QVERIFY(yields.wait(2000));
}

void tst_PXAttachedService::fakeNeverYields()
{
    // The fake never emits stateChanged, has no cameras and starts with no delegate.
    PXAttachedServiceFake fake;
    Yields yields(&fake);
    QVERIFY(!yields.wait(300));
    QVERIFY(fake.cameras().isEmpty());
    QVERIFY(!fake.delegate());
}

QTEST_GUILESS_MAIN(tst_PXAttachedService)
#include "tst_PXAttachedService.moc"
