#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class PXPermissionItem;
class PXCameraPermissionItem;
class PXNetwork1PermissionItem;
class PXNetwork2PermissionItem;

// The registry of the platform permissions the application needs: the required items, which must
// all be authorized before a scan, and the optional ones. Items are shared: the screens hold
// further references to the same objects. Main thread only.
class PXPermission
{
    Q_GADGET
public:
    enum class PXPermissionKind { camera, network1, network2 };
    Q_ENUM(PXPermissionKind)

    enum class PXPermissionStatus { authorized, denied, notDetermined, notSupported };
    Q_ENUM(PXPermissionStatus)

    using PXCameraPermissionItem = ::PXCameraPermissionItem;
    using PXNetwork1PermissionItem = ::PXNetwork1PermissionItem;
    using PXNetwork2PermissionItem = ::PXNetwork2PermissionItem;

    using Item = std::shared_ptr<PXPermissionItem>;
    using Items = std::vector<Item>;
    // Iterates in declaration order, which is the order the items are made in.
    using KindSet = std::set<PXPermissionKind>;
    using ItemFactory = std::function<Item(PXPermissionKind)>;

    static PXPermission &shared();

    PXPermission();
    ~PXPermission();
    PXPermission(const PXPermission &) = delete;
    PXPermission &operator=(const PXPermission &) = delete;

    // Replaces both lists with new items and refreshes each of them, required ones first.
    void configure(const KindSet &required, const KindSet &optional);

    const Items &requiredPermissions() const { return m_required; }
    const Items &optionalPermissions() const { return m_optional; }
    // The required items followed by the optional ones, each list in its own order.
    Items allPermissions() const;

    // The item made for each kind; the default makes the real items.
    void setItemFactory(ItemFactory factory);
    static Item makeItem(PXPermissionKind kind);

    static QString description(PXPermissionKind kind);
    static QString description(PXPermissionStatus status);

private:
    Items makeItems(const KindSet &kinds) const;
    void releaseItems();

    Items m_required;
    Items m_optional;
    ItemFactory m_factory;
};

Q_DECLARE_METATYPE(PXPermission::PXPermissionStatus)
Q_DECLARE_METATYPE(PXPermission::PXPermissionKind)
