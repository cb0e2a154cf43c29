/*
 * Holds one discovered service instance: identity fields fixed in the constructor, plus resolution
 * state that setResolved, addAddress and removeAddress change under m_lock. The getters and
 * snapshot copy that state out under the same lock. Each writer recomputes the display label
 * through labelFromHost before it releases the lock. toJson takes one snapshot and writes its keys
 * in a fixed order with jsonValue.
 */
#include "Pexora/probes/PXDiscoveryServiceInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Drops a trailing ".local." from a resolved host, so "printer.local." becomes "printer"; any
// other text, including "printer.local" without the final dot, comes back unchanged.
QString withoutLocalSuffix(const QString &host)
{
    static const QLatin1String suffix(".local.");
    return host.endsWith(suffix) ? host.left(host.size() - suffix.size()) : host;
}

// QJsonObject sorts its keys; the record's form lists them in a fixed order, so each value is
// written on its own and the object is assembled by hand.
QByteArray jsonValue(const QJsonValue &value)
{
    // Wrapping the value in an array lets QJsonDocument serialise a bare string or number; the
    // compact text of ["a"] is cut at both ends to leave "a" with its quotes and escapes.
    QJsonArray wrapper{value};
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

// For name "Office", type "_ipp._tcp.", domain "local." and interface 3 the id is
// "Office--_ipp._tcp.--local.--3". The first label joins type and domain directly because the type
// already ends in a dot, giving "Office._ipp._tcp.local.".
PXDiscoveryServiceInfo::PXDiscoveryServiceInfo(const QString &name, const QString &type, const QString &domain,
                                               quint32 interfaceIndex)
    : m_id(name + QLatin1String("--") + type + QLatin1String("--") + domain + QLatin1String("--")
           + QString::number(interfaceIndex))
    , m_name(name)
    , m_type(type)
    , m_domain(domain)
    , m_interfaceIndex(interfaceIndex)
    , m_info(name + QLatin1Char('.') + type + domain)
{
}

std::optional<QString> PXDiscoveryServiceInfo::host() const
{
    std::lock_guard lock(m_lock);
    return m_host;
}

quint16 PXDiscoveryServiceInfo::port() const
{
    std::lock_guard lock(m_lock);
    return m_port;
}

QStringList PXDiscoveryServiceInfo::addrs() const
{
    std::lock_guard lock(m_lock);
    return m_addrs;
}

QString PXDiscoveryServiceInfo::info() const
{
    std::lock_guard lock(m_lock);
    return m_info;
}

QMap<QString, QString> PXDiscoveryServiceInfo::txt() const
{
    std::lock_guard lock(m_lock);
    return m_txt;
}

PXDiscoveryServiceInfo::Snapshot PXDiscoveryServiceInfo::snapshot() const
{
    std::lock_guard lock(m_lock);
    return {m_host, m_port, m_addrs, m_info, m_txt};
}

QString PXDiscoveryServiceInfo::labelFromHost() const
{
    // Reads m_host without taking the lock, so the caller must already hold it; before resolution
    // the label falls back to the instance name.
    return m_host ? withoutLocalSuffix(*m_host) : m_name;
}

void PXDiscoveryServiceInfo::setResolved(const QString &host, quint16 port, const QMap<QString, QString> &txt)
{
    std::lock_guard lock(m_lock);
    m_host = host;
    m_port = port;
    m_txt = txt;
    m_info = labelFromHost();
}

bool PXDiscoveryServiceInfo::addAddress(const QString &address)
{
    std::lock_guard lock(m_lock);
    if (m_addrs.contains(address))
        return false;
    m_addrs.append(address);
    m_info = labelFromHost();
    return true;
}

bool PXDiscoveryServiceInfo::removeAddress(const QString &address)
{
    std::lock_guard lock(m_lock);
    if (!m_addrs.removeOne(address))
        return false;
    m_info = labelFromHost();
    return true;
}

QByteArray PXDiscoveryServiceInfo::toJson() const
{
    // One snapshot keeps host, port, addresses, label and TXT consistent with each other; the
    // identity fields are const and are read without the lock.
    const Snapshot s = snapshot();
    QJsonObject txt;
    for (auto it = s.txt.cbegin(); it != s.txt.cend(); ++it)
        txt.insert(it.key(), it.value());

    QByteArray out("{");
    // Every field after the first gets a leading comma, recognised by out holding more than its
    // opening brace.
    auto field = [&out](const char *key, const QJsonValue &value) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += jsonValue(value);
    };
    field("id", m_id);
    field("name", m_name);
    field("type", m_type);
    field("domain", m_domain);
    // Widened to qint64 so interface indexes above the int range keep their value.
    field("interfaceIndex", qint64(m_interfaceIndex));
    // An unresolved host is written as JSON null, not as an empty string.
    field("host", s.host ? QJsonValue(*s.host) : QJsonValue(QJsonValue::Null));
    field("port", int(s.port));
    field("addrs", QJsonArray::fromStringList(s.addrs));
    field("info", s.info);
    field("txt", txt);
    out += '}';
    return out;
}
