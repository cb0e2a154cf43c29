/*
 * Reads the host conditions that the scan policy weighs: the active power profile and
 * NetworkManager's metered flag through one shared D-Bus property query, and the thermal state
 * from sysfs thermal zones. Each zone's temperature is compared with its trip points. The worst
 * trip reached in any zone gives the state. Any source that cannot be read falls back to the
 * neutral answer rather than an error. The path query runs once on a private pool, and its result
 * reaches the caller only through the delivery callback.
 */
#include "Pexora/engine/PXSystemConditions.h"

#include "Pexora/engine/PXEngineLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <algorithm>

namespace {

// A short bound: an activatable service that is slow to start must not hold up the budget.
constexpr int dbusTimeoutMs = 250;

struct PropertyAddress {
    const char *service;
    const char *path;
    const char *interface;
};

// The daemon's current name first, then the one Debian 12 ships.
constexpr PropertyAddress powerProfiles[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
};

// Calls Properties.Get and returns nullopt when the bus is not connected, when the call fails or
// times out, or when the reply carries no arguments; the value comes back wrapped in a
// QDBusVariant, which is unwrapped here.
std::optional<QVariant> systemBusProperty(const PropertyAddress &where, const char *property)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(where.service),
                                                       QString::fromLatin1(where.path),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QString::fromLatin1(where.interface) << QString::fromLatin1(property);
    const QDBusMessage reply = bus.call(call, QDBus::Block, dbusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcEngine) << "no" << property << "from" << where.service << reply.errorName();
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// One small sysfs value; these files hold a line of a few bytes.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 bytes. Trimming drops the trailing newline, so "45000\n" becomes "45000"
    // and parses as a number.
    return file.read(64).trimmed();
}

// Returns nullopt both for a missing file and for text that is not a whole number, such as an
// empty file.
std::optional<long long> readNumber(const QString &path)
{
    const auto text = readSmallFile(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const long long value = text->toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

// A zone without a readable temperature counts as nominal. The trip loop ends at the first missing
// _type file. For example, with temp 85000, passive trip 0 at 80000 and critical trip 1 at 100000,
// only the passive trip is reached, so the result is serious.
PXScanPolicy::ThermalState zoneState(const QString &zone)
{
    using State = PXScanPolicy::ThermalState;
    const auto temp = readNumber(zone + QLatin1String("/temp"));
    if (!temp)
        return State::nominal;
    State state = State::nominal;
    // Zones list a handful of trips; the bound keeps a strange tree from holding us up.
    for (int i = 0; i < 32; ++i) {
        const QString prefix = zone + QLatin1String("/trip_point_") + QString::number(i);
        const auto type = readSmallFile(prefix + QLatin1String("_type"));
        if (!type)
            break;
        const auto tripTemp = readNumber(prefix + QLatin1String("_temp"));
        // Unused trips read as 0 or below.
        if (!tripTemp || *tripTemp <= 0 || *temp < *tripTemp)
            continue;
        State reached = State::nominal;
        // Trip types other than these four are reached without raising the state.
        if (*type == "critical" || *type == "hot")
            reached = State::critical;
        else if (*type == "passive")
            reached = State::serious;
        else if (*type == "active")
            reached = State::fair;
        // std::max keeps the worst state seen, taking the enum's order as severity.
        state = std::max(state, reached);
    }
    return state;
}

// A function-local static pool, built on first use, that keeps the path queries off the global
// pool.
QThreadPool &pathQueryPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

namespace PXSystemConditions {

bool lowPowerModeEnabled()
{
    // The first address that answers decides the result: a reply with any other profile gives
    // false without asking the next address. If neither answers, the result is false.
    for (const PropertyAddress &where : powerProfiles) {
        if (const auto profile = systemBusProperty(where, "ActiveProfile"))
            return profile->toString() == QLatin1String("power-saver");
    }
    return false;
}

PXScanPolicy::ThermalState thermalState(const QString &root)
{
    PXScanPolicy::ThermalState worst = PXScanPolicy::ThermalState::nominal;
    const QStringList zones = QDir(root).entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDir::Name);
    // The name ordering only sets the visiting order. A missing root or a root without zones
    // yields nominal.
    for (const QString &zone : zones)
        worst = std::max(worst, zoneState(root + QLatin1Char('/') + zone));
    return worst;
}

// Queries only once and returns an empty function, so there is nothing to stop. The delivery runs
// on a pool thread, not the caller's. When Metered cannot be read, the path stays as constructed.
std::function<void()> monitorPath(PXScanPolicy::PathDelivery delivery)
{
    pathQueryPool().start([delivery] {
        static constexpr PropertyAddress networkManager = {
            "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager"};
        PXScanPolicy::NetworkPath path;
        if (const auto metered = systemBusProperty(networkManager, "Metered")) {
            // NMMetered: 1 yes, 3 guessed yes; 0 unknown, 2 no, 4 guessed no.
            const uint value = metered->toUInt();
            path.isExpensive = value == 1 || value == 3;
        }
        // NetworkManager has no notion of a low-data mode: never constrained.
        delivery(path);
    });
    return {};
}

} // namespace PXSystemConditions
