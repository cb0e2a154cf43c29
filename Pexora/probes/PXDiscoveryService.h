#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QThread;

namespace PXDiscovery {

// Registers one DNS-SD service of this computer's own (with the system's responder, the Avahi
// daemon) for as long as the object lives. Works on its own thread ("PXDiscovery.Service.queue");
// the caller is told nothing but may watch the signals.
class Service : public QObject
{
    Q_OBJECT

public:
    Service(const QString &domain, const QString &type, const QString &name, quint16 port,
            const std::optional<QString> &text, QObject *parent = nullptr);
    // Ends the registration without waiting for it: the daemon or the bus may take long to answer,
    // so the registration's thread withdraws the service and ends on its own.
    ~Service() override;

    const QString &domain() const { return m_domain; }
    const QString &type() const { return m_type; }
    const QString &name() const { return m_name; }
    quint16 port() const { return m_port; }
    const std::optional<QString> &text() const { return m_text; }

    // Registers the service on every interface with the default host; returns at once. A second
    // call changes nothing.
    void registerService();
    bool isRegistered() const;
    // Set before failed() when the failure is that no DNS-SD responder runs: no Avahi daemon, or
    // no system bus to reach one.
    bool responderMissing() const;

    // The TXT record that carries `text`: empty when absent, else one string of the text's UTF-8
    // bytes behind their length byte. No value when the text does not fit one length byte.
    static std::optional<QByteArray> txtRecord(const std::optional<QString> &text);

Q_SIGNALS:
    void registeredChanged(bool registered);
    // The responder accepted the name: the service is announced.
    void established();
    // No DNS-SD responder answered, or it refused the registration.
    void failed(const QString &reason);
    // Another host holds the name; the registration stays as it is (a caller may try another).
    void nameConflict();

private:
    class Core;
    struct Link;

    const QString m_domain;
    const QString m_type;
    const QString m_name;
    const quint16 m_port;
    const std::optional<QString> m_text;
    std::unique_ptr<QThread> m_thread;
    Core *m_core = nullptr; // lives on m_thread, deleted there when it finishes
    // What this object and its core share; the core outlives this object when withdrawing is slow.
    std::shared_ptr<Link> m_link;
};

} // namespace PXDiscovery
