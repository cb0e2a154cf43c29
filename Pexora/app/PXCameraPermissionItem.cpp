/*
 * Reads the camera authorization from the device nodes instead of asking the user. refresh stores
 * whatever the reader returns. request only queues one more refresh and then finishes the request.
 * The reader defaults to systemAuthorization, and a caller may pass its own.
 */
#include "Pexora/app/PXCameraPermissionItem.h"

#include <QFile>
#include <QMetaObject>

#include <unistd.h>

PXCameraPermissionItem::PXCameraPermissionItem(AuthorizationReader reader, QObject *parent)
    : PXPermissionItem(Kind::camera, parent)
    , m_reader(reader ? std::move(reader) : AuthorizationReader(&PXCameraPermissionItem::systemAuthorization))
{
}

void PXCameraPermissionItem::refresh()
{
    // Assigned on every refresh, also when unchanged, so subscribers hear each one.
    setStatus(m_reader());
}

void PXCameraPermissionItem::request(Completion completion)
{
    // When addCompletion returns false, no new round is queued here.
    if (!addCompletion(std::move(completion)))
        return;
    // Queued, so the completion never runs inside this call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            refresh();
            finishRequest();
        },
        Qt::QueuedConnection);
}

PXPermissionItem::Status PXCameraPermissionItem::authorization(const QString &root, const PXV4L2Devices::Query &query,
                                                               const AccessCheck &accessible)
{
    bool refused = false;
    // Nodes are tried in turn, and the first openable capture device decides at once. For example,
    // A unreadable and B a readable capture node gives authorized; only A unreadable gives denied;
    // A readable but not a capture device gives notSupported.
    for (const QString &node : PXV4L2Devices::deviceNodes(root)) {
        if (!accessible(node)) {
            refused = true;
            continue;
        }
        const std::optional<PXV4L2Devices::Device> device = query(node);
        if (device && PXV4L2Devices::isCapture(*device))
            return Status::authorized;
    }
    return refused ? Status::denied : Status::notSupported;
}

PXPermissionItem::Status PXCameraPermissionItem::systemAuthorization()
{
    return authorization(QStringLiteral("/dev"), &PXV4L2Devices::query, [](const QString &path) {
        // Read access alone stands for being able to open the node.
        return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
    });
}
