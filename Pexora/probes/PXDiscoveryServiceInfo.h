#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// One browsed DNS-SD service instance. It is shared by reference (std::shared_ptr) between the
// browser that keeps resolving it and the items and screens that show it, so its resolution
// state is guarded by a lock and read through accessors; every read sees the newest state.
class PXDiscoveryServiceInfo
{
public:
    PXDiscoveryServiceInfo(const QString &name, const QString &type, const QString &domain,
                           quint32 interfaceIndex);

    PXDiscoveryServiceInfo(const PXDiscoveryServiceInfo &) = delete;
    PXDiscoveryServiceInfo &operator=(const PXDiscoveryServiceInfo &) = delete;

    // name, type, domain and the decimal interface index joined by "--".
    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    // As the answer spells it, with its trailing dot.
    const QString &type() const { return m_type; }
    // With its trailing dot; "." for answers of the service-type meta-query.
    const QString &domain() const { return m_domain; }
    quint32 interfaceIndex() const { return m_interfaceIndex; }

    // Each read takes the lock on its own, so two reads may see different resolution steps.
    std::optional<QString> host() const;
    quint16 port() const; // host byte order; 0 until resolved
    QStringList addrs() const;
    QString info() const;
    QMap<QString, QString> txt() const;

    // All five under one hold of the lock.
    struct Snapshot {
        std::optional<QString> host;
        quint16 port = 0;
        QStringList addrs;
        QString info;
        QMap<QString, QString> txt;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };
    Snapshot snapshot() const;

    // Written only by the owning browser, on its thread.
    void setResolved(const QString &host, quint16 port, const QMap<QString, QString> &txt);
    // False when the address was already listed.
    bool addAddress(const QString &address);
    // Forgets an address that its host withdrew; false when it was not listed.
    bool removeAddress(const QString &address);

    // Compact JSON with the keys "id", "name", "type", "domain", "interfaceIndex", "host", "port",
    // "addrs", "info", "txt", in that order.
    QByteArray toJson() const;

    // Identity is the instance on one interface; resolution state does not take part.
    friend bool operator==(const PXDiscoveryServiceInfo &a, const PXDiscoveryServiceInfo &b)
    {
        return a.m_name == b.m_name && a.m_type == b.m_type && a.m_domain == b.m_domain
            && a.m_interfaceIndex == b.m_interfaceIndex;
    }

private:
    QString labelFromHost() const; // with the lock held

    const QString m_id;
    const QString m_name;
    const QString m_type;
    const QString m_domain;
    const quint32 m_interfaceIndex;

    mutable std::mutex m_lock;
    std::optional<QString> m_host;
    quint16 m_port = 0;
    QStringList m_addrs;
    QString m_info;
    QMap<QString, QString> m_txt;
};

inline size_t qHash(const PXDiscoveryServiceInfo &s, size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.name(), s.type(), s.domain(), s.interfaceIndex());
}

using PXDiscoveryServiceInfoPtr = std::shared_ptr<PXDiscoveryServiceInfo>;
using PXDiscoveryServiceList = QList<PXDiscoveryServiceInfoPtr>;

Q_DECLARE_METATYPE(PXDiscoveryServiceInfoPtr)
Q_DECLARE_METATYPE(PXDiscoveryServiceList)
