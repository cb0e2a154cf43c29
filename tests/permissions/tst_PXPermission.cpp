/*
 * Checks the permission registry, how the item base publishes its status, and the camera item. A
 * local scripted item copies a platform value set by the test into its status on each refresh, and
 * counts those refreshes. The registry checks install a factory to count or observe the items it
 * makes. The camera checks pass a fake device query and access check to a static authorization
 * function, run over a temporary directory of empty files. Requests finish on a queued call, so
 * those checks spin the event loop with QTRY until completions arrive.
 */
#include "Pexora/app/PXCameraPermissionItem.h"
#include "Pexora/app/PXPermission.h"
#include "Pexora/app/PXPermissionItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/videodev2.h>

using Kind = PXPermission::PXPermissionKind;
using Status = PXPermission::PXPermissionStatus;

namespace {

// An item whose platform answer the test sets; counts its refreshes.
class ScriptedItem : public PXPermissionItem
{
public:
    // With the default platform of notDetermined, a refresh leaves the item at notDetermined, the
    // same value the subscription check below sees before any refresh.
    explicit ScriptedItem(Kind kind, Status platform = Status::notDetermined)
        : PXPermissionItem(kind)
        , platform(platform)
    {
    }
    void refresh() override
    {
        ++refreshes;
        // setStatus is called even when the value is unchanged; the subscription check relies on
        // this to show subscribers hear equal values while statusChanged stays silent.
        setStatus(platform);
    }
    void request(Completion completion) override
    {
        // finishRequest is queued only when addCompletion returns true, so completions never run
        // inside request itself but on a later event-loop turn.
        if (addCompletion(std::move(completion)))
            QMetaObject::invokeMethod(this, [this] { finishRequest(); }, Qt::QueuedConnection);
    }
    // Public so checks can change the answer between refreshes.
    Status platform;
    int refreshes = 0;
};

} // namespace

// The registry, the item interface's status publishing, and the camera item.
class tst_PXPermission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void descriptions()
    {
        QCOMPARE(PXPermission::description(Kind::camera), QStringLiteral("Camera"));
        // Both network kinds share one description.
        QCOMPARE(PXPermission::description(Kind::network1), QStringLiteral("Local Network"));
        QCOMPARE(PXPermission::description(Kind::network2), QStringLiteral("Local Network"));
        QCOMPARE(PXPermission::description(Status::authorized), QStringLiteral("Allowed"));
        QCOMPARE(PXPermission::description(Status::denied), QStringLiteral("Denied"));
        QCOMPARE(PXPermission::description(Status::notDetermined), QStringLiteral("Unknown"));
        QCOMPARE(PXPermission::description(Status::notSupported), QStringLiteral("Unsupported"));
    }

    void emptyConfiguration()
    {
        PXPermission registry;
        int made = 0;
        // The counter proves that an empty configuration never calls the factory.
        registry.setItemFactory([&made](Kind kind) {
            ++made;
            return std::make_shared<ScriptedItem>(kind);
        });
        registry.configure({}, {});
        QVERIFY(registry.requiredPermissions().empty());
        QVERIFY(registry.optionalPermissions().empty());
        QCOMPARE(made, 0);
    }

    void launchConfigurationMakesTheRealNetworkItem()
    {
        PXPermission registry;
        // No factory is installed, so the registry's default item for network1 is made.
        registry.configure({Kind::network1}, {});
        QCOMPARE(registry.requiredPermissions().size(), size_t(1));
        QVERIFY(registry.optionalPermissions().empty());
        const auto &item = registry.requiredPermissions().front();
        QCOMPARE(item->kind(), Kind::network1);
        // Its refresh learns nothing: the status stays unknown until a request.
        QCOMPARE(item->status(), Status::notDetermined);
        QVERIFY(!item->isRequestPending());
    }

    void configureMakesNewItemsAndRefreshesThemInOrder()
    {
        PXPermission registry;
        QList<Kind> refreshed;
        registry.setItemFactory([&refreshed](Kind kind) {
            auto item = std::make_shared<ScriptedItem>(kind, Status::denied);
            QObject::connect(item.get(), &PXPermissionItem::statusAssigned, item.get(),
                             [&refreshed, kind] { refreshed.append(kind); });
            return item;
        });
        // Required kinds are given as network2 then camera, yet the checks below expect camera
        // first, so the registry's order does not follow the order passed in.
        registry.configure({Kind::network2, Kind::camera}, {Kind::network1});
        QCOMPARE(registry.requiredPermissions().size(), size_t(2));
        QCOMPARE(registry.requiredPermissions()[0]->kind(), Kind::camera);
        QCOMPARE(registry.requiredPermissions()[1]->kind(), Kind::network2);
        QCOMPARE(registry.optionalPermissions().front()->kind(), Kind::network1);
        // Required ones first, then the optional ones: each status is set as configure returns.
        QCOMPARE(refreshed, (QList<Kind>{Kind::camera, Kind::network2, Kind::network1}));
        QCOMPARE(registry.allPermissions().size(), size_t(3));
        // allPermissions is required then optional, holding the same shared pointers.
        QCOMPARE(registry.allPermissions()[2], registry.optionalPermissions().front());

        // A second configuration replaces the objects; an old one kept by a screen lives on with
        // its own status.
        const std::shared_ptr<PXPermissionItem> old = registry.requiredPermissions()[0];
        // The cast holds because the factory above only makes ScriptedItem.
        static_cast<ScriptedItem *>(old.get())->platform = Status::authorized;
        old->refresh();
        // Reconfiguring asks the factory again, and the new camera item starts from its denied
        // platform answer.
        registry.configure({Kind::camera}, {});
        QVERIFY(registry.requiredPermissions()[0] != old);
        QCOMPARE(registry.requiredPermissions()[0]->status(), Status::denied);
        QCOMPARE(old->status(), Status::authorized);
        // A count of 1 shows the registry released its reference, leaving the local copy as the
        // only owner.
        QCOMPARE(old.use_count(), 1L);
    }

    void subscribersGetTheCurrentValueThenEveryAssignment()
    {
        ScriptedItem item(Kind::camera, Status::authorized);
        QList<Status> seen;
        int changes = 0;
        connect(&item, &PXPermissionItem::statusChanged, this, [&changes] { ++changes; });
        {
            QObject context;
            // subscribe calls back at once with the current value, notDetermined, because nothing
            // has refreshed yet.
            item.subscribe(&context, [&seen](Status s) { seen.append(s); });
            QCOMPARE(seen, QList<Status>{Status::notDetermined});
            item.refresh();
            item.refresh(); // equal value: subscribers hear it, the change signal does not fire
            item.platform = Status::denied;
            item.refresh();
            QCOMPARE(seen, (QList<Status>{Status::notDetermined, Status::authorized, Status::authorized,
                                          Status::denied}));
            // Two changes: notDetermined to authorized, then authorized to denied; the repeated
            // authorized does not count.
            QCOMPARE(changes, 2);
        }
        // The subscription ended with its context.
        item.refresh();
        // Destroying the context disconnected the callback, so this refresh adds nothing.
        QCOMPARE(seen.size(), 4);
    }

    void cameraAuthorization_data()
    {
        QTest::addColumn<QStringList>("nodes");      // names created under the device root
        QTest::addColumn<QStringList>("capture");    // nodes that answer as capture devices
        QTest::addColumn<QStringList>("refused");    // nodes this user may not open
        QTest::addColumn<Status>("status");

        // No nodes at all means there is no camera to authorize.
        QTest::newRow("no node") << QStringList{} << QStringList{} << QStringList{} << Status::notSupported;
        QTest::newRow("capture node") << QStringList{"video0"} << QStringList{"video0"} << QStringList{}
                                      << Status::authorized;
        // A node that answers only as a metadata device does not count as a camera.
        QTest::newRow("only a metadata node") << QStringList{"video1"} << QStringList{} << QStringList{}
                                              << Status::notSupported;
        // The only capture node is refused, so the result is denied; video1, which is metadata
        // only, does not change that.
        QTest::newRow("capture node refused") << QStringList{"video0", "video1"} << QStringList{"video0"}
                                              << QStringList{"video0", "video1"} << Status::denied;
        // One capture node that can be opened is enough for authorized, even when another is
        // refused.
        QTest::newRow("one of two allowed") << QStringList{"video0", "video2"} << QStringList{"video0", "video2"}
                                            << QStringList{"video0"} << Status::authorized;
        // Neither node answers as a capture device here, so the result is notSupported.
        QTest::newRow("other devices only") << QStringList{"media0", "vbi0"} << QStringList{} << QStringList{}
                                            << Status::notSupported;
    }

    void cameraAuthorization()
    {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, capture);
        QFETCH(QStringList, refused);
        QFETCH(Status, status);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString &node : nodes) {
            // Empty files are enough, because the query and access lambdas decide by file name and
            // never open them.
            QFile f(root.filePath(node));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const auto query = [&capture](const QString &path) -> std::optional<PXV4L2Devices::Device> {
            PXV4L2Devices::Device device;
            device.path = path;
            const bool isCapture = capture.contains(QFileInfo(path).fileName());
            // Setting V4L2_CAP_DEVICE_CAPS marks deviceCaps as valid per V4L2, so the node's own
            // capture or metadata bit is carried there as well.
            device.capabilities = V4L2_CAP_DEVICE_CAPS | (isCapture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE);
            device.deviceCaps = isCapture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE;
            return device;
        };
        // A node is accessible unless its file name is in the refused list.
        const auto accessible = [&refused](const QString &path) { return !refused.contains(QFileInfo(path).fileName()); };
        QCOMPARE(PXCameraPermissionItem::authorization(root.path(), query, accessible), status);
    }

    void cameraRefreshAndRequest()
    {
        Status platform = Status::denied;
        // The lambda captures platform by reference, so later changes to the local variable change
        // what the item reads.
        PXCameraPermissionItem item([&platform] { return platform; });
        QCOMPARE(item.kind(), Kind::camera);
        QCOMPARE(item.status(), Status::notDetermined);
        item.refresh();
        QCOMPARE(item.status(), Status::denied);

        // No prompt on this platform: the request reads the authorization again, on the next
        // turn, and overlapping requests end together.
        platform = Status::authorized;
        int first = 0;
        int second = 0;
        // Two overlapping requests: neither completion runs and the status stays denied until the
        // queued finish runs.
        item.request([&first] { ++first; });
        item.request([&second] { ++second; });
        QCOMPARE(first, 0);
        QCOMPARE(item.status(), Status::denied);
        QTRY_COMPARE(first, 1);
        // Both completions ran on the same turn as the first.
        QCOMPARE(second, 1);
        QCOMPARE(item.status(), Status::authorized);
        // The wait shows that no completion runs a second time.
        QTest::qWait(20);
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);

        // A request with no completion is allowed.
        item.request({});
        QTRY_VERIFY(!item.isRequestPending());
    }

    void cameraConfiguredWhileRefused()
    {
        PXPermission registry;
        registry.setItemFactory([](Kind kind) -> PXPermission::Item {
            if (kind == Kind::camera)
                return std::make_shared<PXCameraPermissionItem>([] { return Status::denied; });
            // Every other kind gets the registry's default item.
            return PXPermission::makeItem(kind);
        });
        registry.configure({Kind::camera}, {});
        // configure refreshes the new item, so it reports denied as soon as configure returns.
        QCOMPARE(registry.requiredPermissions().front()->status(), Status::denied);
    }
};

// Only QtCore is needed here, so no GUI application object is created.
QTEST_GUILESS_MAIN(tst_PXPermission)
#include "tst_PXPermission.moc"
