/*
 * Merges three sources of the desktop's animation setting into one optional answer. The
 * constructor sets up the GSettings key, hooks the kdeglobals watcher and reads those files, and
 * starts the portal read without waiting for it. Each source keeps its own value: m_portal, m_kde,
 * and the GSettings key, which is read when needed. Every change ends in update, which takes the
 * portal first and then KDE or GNOME by the session's preference, and emits changed only when the
 * merged answer moves.
 */
#include "Pexora/ui/PXDesktopMotion.h"

#include "Pexora/ui/PXGSettingsKey.h"
#include "Pexora/ui/PXUiLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A kdeglobals file is a few kilobytes; anything far larger is not one.
constexpr qint64 maxKdeglobalsSize = 1 << 20;

// The portal is asked for GNOME's own schema and key, so both routes ask about the same setting.
QString portalNamespace()
{
    return QString::fromLatin1(PXDesktopMotion::gnomeSchema);
}

QString portalKey()
{
    return QString::fromLatin1(PXDesktopMotion::gnomeKey);
}

// "[KDE][$i]" and "AnimationDurationFactor[$i]": the name without KDE's flags.
QByteArray withoutFlags(QByteArray name)
{
    const qsizetype flags = name.indexOf("[$");
    return (flags >= 0 ? name.left(flags) : name).trimmed();
}

} // namespace

// The session bus is only asked for when DBUS_SESSION_BUS_ADDRESS is set or $XDG_RUNTIME_DIR/bus
// exists.
PXDesktopMotion::Config PXDesktopMotion::sessionConfig()
{
    Config config;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool hasBus = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        || (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists());
    if (hasBus) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // A bus that fails to connect leaves config.bus empty, so no portal is asked, but
        // GSettings is still tried.
        if (bus.isConnected())
            config.bus = bus;
        // GNOME's settings tell their changes over the same bus.
        config.gsettings = true;
    }
    // GenericConfigLocation lists the user's folder before the system folders, which gives readKde
    // its user-first order.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        config.kdeglobals.append(QDir(dir).filePath(QStringLiteral("kdeglobals")));
    // XDG_CURRENT_DESKTOP is a colon-separated list such as "ubuntu:GNOME". Any entry equal to
    // "KDE", in any case, sets preferKde.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    config.preferKde = desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    return config;
}

PXDesktopMotion::PXDesktopMotion(Config config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    if (m_config.gsettings) {
        // The callback only re-runs update, which reads the key again. A key that is missing or
        // not boolean is dropped, and GNOME then says nothing.
        m_gsettings = std::make_unique<PXGSettingsKey>(gnomeSchema, gnomeKey, [this] { update(); });
        if (!m_gsettings->isAvailable())
            m_gsettings.reset();
    }
    if (!m_config.kdeglobals.isEmpty()) {
        connect(&m_kdeWatch, &QFileSystemWatcher::fileChanged, this, [this] { readKde(); });
        connect(&m_kdeWatch, &QFileSystemWatcher::directoryChanged, this, [this] { readKde(); });
        readKde();
    }
    // The portal is asked last, so the update below already has KDE's and GNOME's answers while
    // the portal's reply is on its way.
    if (m_config.bus && m_config.bus->isConnected())
        askPortal();
    update();
}

PXDesktopMotion::~PXDesktopMotion() = default;

std::optional<bool> PXDesktopMotion::reduceMotion() const
{
    return m_answer;
}

// Inverts the portal's enable-animations value: enabled gives false and disabled gives true.
// Anything that is not a boolean after unwrapping gives none, so the other sources decide.
std::optional<bool> PXDesktopMotion::reduceFromEnable(const QVariant &value)
{
    QVariant inner = value;
    // Older portals wrap the value in one more variant.
    for (int depth = 0; depth < 4 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    if (inner.userType() != QMetaType::Bool)
        return std::nullopt;
    return !inner.toBool();
}

void PXDesktopMotion::askPortal()
{
    QDBusConnection &bus = *m_config.bus;
    const QString service = QString::fromLatin1(portalService);
    const QString path = QString::fromLatin1(portalPath);
    const QString interface = QString::fromLatin1(portalInterface);
    // Listening first, so that a change made while the answer is on its way is not lost. QtDBus
    // finds the slot's argument types by their names, which only registration records.
    qRegisterMetaType<QDBusVariant>();
    if (!bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                     SLOT(portalSettingChanged(QString,QString,QDBusVariant))))
        qCDebug(lcUi) << "settings portal changes cannot be followed:" << bus.lastError().message();
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << portalNamespace() << portalKey();
    // Cleared in the finished handler whether the reply succeeded, failed or timed out.
    m_portalPending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, m_config.portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_portalPending = false;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error or a non-boolean reply leaves m_portal as it was. It may already hold a value
        // from a SettingChanged signal that arrived first.
        if (reply.isError()) {
            qCDebug(lcUi) << "settings portal has no answer:" << reply.error().name();
        } else if (const std::optional<bool> reduce = reduceFromEnable(QVariant::fromValue(reply.value()))) {
            m_portal = reduce;
        }
        // update runs in every case, so reduceMotion is current by the time portalSettled fires.
        update();
        Q_EMIT portalSettled();
    });
}

void PXDesktopMotion::portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // SettingChanged arrives for every namespace and key; only GNOME's animation key is used.
    if (ns != portalNamespace() || key != portalKey())
        return;
    if (const std::optional<bool> reduce = reduceFromEnable(QVariant::fromValue(value))) {
        m_portal = reduce;
        update();
    }
}

// A group header decides whether the lines after it belong to [KDE], and the first
// AnimationDurationFactor inside that group decides the result. "=0" gives true, "=0.5" gives
// false, and "=fast" gives none without looking further. Keys in other groups, or before any
// header, are skipped.
std::optional<bool> PXDesktopMotion::kdeReduceMotion(const QByteArray &kdeglobals)
{
    bool inGroup = false;
    for (const QByteArray &rawLine : kdeglobals.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            inGroup = close > 0 && withoutFlags(line.left(close + 1)) == "[KDE]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inGroup || equals <= 0 || withoutFlags(line.left(equals)) != "AnimationDurationFactor")
            continue;
        bool ok = false;
        const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Only exactly zero turns motion off; a factor of 0.01 leaves it on.
        return factor == 0;
    }
    return std::nullopt;
}

void PXDesktopMotion::readKde()
{
    // The user's file wins over the system's; the first one that says anything counts.
    std::optional<bool> answer;
    for (const QString &path : std::as_const(m_config.kdeglobals)) {
        QFile file(path);
        // A file that is missing, unreadable or larger than 1 MiB is passed over for the next
        // path.
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxKdeglobalsSize)
            continue;
        answer = kdeReduceMotion(file.read(maxKdeglobalsSize));
        if (answer)
            break;
    }
    // Runs before the comparison, so watches are renewed even when the answer did not change.
    rewatchKde();
    // A save that leaves the factor unchanged triggers no update.
    if (answer != m_kde) {
        m_kde = answer;
        update();
    }
}

void PXDesktopMotion::rewatchKde()
{
    // Settings are saved by writing a new file and renaming it over the old one, which ends a
    // watch on the file: the folders are watched for that, and the files again each time.
    QStringList paths;
    for (const QString &path : std::as_const(m_config.kdeglobals)) {
        const QFileInfo info(path);
        // A missing file is not watched, only its folder, so the file's creation later is seen as
        // a folder change.
        if (info.exists())
            paths.append(path);
        if (info.dir().exists())
            paths.append(info.absolutePath());
    }
    paths.removeDuplicates();
    const QStringList watched = m_kdeWatch.files() + m_kdeWatch.directories();
    QStringList missing;
    for (const QString &path : std::as_const(paths)) {
        if (!watched.contains(path))
            missing.append(path);
    }
    if (!missing.isEmpty())
        m_kdeWatch.addPaths(missing);
}

// When the portal has no answer, a KDE session tries kdeglobals and then GNOME's key; any other
// session tries them the other way round. For example, with no portal, preferKde false, GNOME's
// key at its default and a factor of 0, the answer is true.
void PXDesktopMotion::update()
{
    std::optional<bool> answer = m_portal;
    std::optional<bool> gnome;
    // GNOME's key means "enable", so its value is inverted. A key at its schema default reads as
    // none and is skipped.
    if (const std::optional<bool> enable = m_gsettings ? m_gsettings->value() : std::nullopt)
        gnome = !*enable;
    if (!answer)
        answer = m_config.preferKde ? (m_kde ? m_kde : gnome) : (gnome ? gnome : m_kde);
    if (answer == m_answer)
        return;
    m_answer = answer;
    Q_EMIT changed();
}
