/*
 * A process-wide registry of permission items, split into required and optional lists. configure()
 * builds both from sets of kinds, through an injected factory or the real item classes, and
 * refreshes each new item. The items are released when the application is about to quit. Two
 * static helpers turn kinds and statuses into user-facing text.
 */
#include "Pexora/app/PXPermission.h"

#include "Pexora/app/PXCameraPermissionItem.h"
#include "Pexora/app/PXNetwork1PermissionItem.h"
#include "Pexora/app/PXNetwork2PermissionItem.h"
#include "Pexora/app/PXPermissionItem.h"

#include <QCoreApplication>

PXPermission &PXPermission::shared()
{
    // A function-local static, built on the first call.
    static PXPermission registry;
    // The items are QObjects that may run probes: they go with the application, not after it.
    static const bool releasedAtQuit = [] {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Only the registry's references are dropped; items that screens still hold stay
            // alive.
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { shared().releaseItems(); });
            return true;
        }
        return false;
    }();
    Q_UNUSED(releasedAtQuit);
    return registry;
}

void PXPermission::releaseItems()
{
    m_required.clear();
    m_optional.clear();
}

PXPermission::PXPermission() = default;
PXPermission::~PXPermission() = default;

void PXPermission::configure(const KindSet &required, const KindSet &optional)
{
    // Items made earlier are replaced; references held elsewhere keep those old objects alive.
    m_required = makeItems(required);
    m_optional = makeItems(optional);
    // Required items are refreshed before optional ones, each list in kind order.
    for (const Item &item : m_required)
        item->refresh();
    for (const Item &item : m_optional)
        item->refresh();
}

PXPermission::Items PXPermission::allPermissions() const
{
    Items all = m_required;
    all.insert(all.end(), m_optional.begin(), m_optional.end());
    return all;
}

void PXPermission::setItemFactory(ItemFactory factory)
{
    m_factory = std::move(factory);
}

PXPermission::Item PXPermission::makeItem(PXPermissionKind kind)
{
    switch (kind) {
    case PXPermissionKind::camera:
        return std::make_shared<PXCameraPermissionItem>();
    case PXPermissionKind::network1:
        return std::make_shared<PXNetwork1PermissionItem>();
    case PXPermissionKind::network2:
        return std::make_shared<PXNetwork2PermissionItem>();
    }
    return {};
}

PXPermission::Items PXPermission::makeItems(const KindSet &kinds) const
{
    Items items;
    items.reserve(kinds.size());
    for (PXPermissionKind kind : kinds) {
        // A factory that returns null for a kind leaves that kind out. For example, returning null
        // for camera gives a required list without it.
        Item item = m_factory ? m_factory(kind) : makeItem(kind);
        if (item)
            items.push_back(std::move(item));
    }
    return items;
}

QString PXPermission::description(PXPermissionKind kind)
{
    switch (kind) {
    case PXPermissionKind::camera:
        return QStringLiteral("Camera");
    case PXPermissionKind::network1:
    // Both network kinds are shown to the user under the same name.
    case PXPermissionKind::network2:
        return QStringLiteral("Local Network");
    }
    return {};
}

QString PXPermission::description(PXPermissionStatus status)
{
    switch (status) {
    case PXPermissionStatus::authorized:
        return QStringLiteral("Allowed");
    case PXPermissionStatus::denied:
        return QStringLiteral("Denied");
    case PXPermissionStatus::notDetermined:
        return QStringLiteral("Unknown");
    case PXPermissionStatus::notSupported:
        return QStringLiteral("Unsupported");
    }
    return {};
}
