#pragma once

#include "Pexora/probes/PXDiscoveryServiceInfo.h"

#include <QString>
#include <QWidget>

#include <optional>

// One Bonjour service of the device: a symbol for its kind, its name, type, full instance name,
// host and port, and the addresses it resolved to.
class ServiceRow : public QWidget
{
    Q_OBJECT

public:
    explicit ServiceRow(const PXDiscoveryServiceInfoPtr &service, QWidget *parent = nullptr);

    // The symbol for a service type ("_ipp._tcp." gives "printer.fill").
    static QString symbolForType(const QString &type);
    // The type without one trailing dot.
    static QString typeTag(const QString &type);
    // name, ".", type and domain run together: the DNS-SD instance name.
    static QString fullName(const QString &name, const QString &type, const QString &domain);
    // The host or "—", then ":" and the port unless it is 0.
    static QString hostAndPort(const std::optional<QString> &host, quint16 port);
};
