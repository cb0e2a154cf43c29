#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One DNS-SD service that a local-network permission probe publishes, and how the publication
// turns out. The probes learn the permission from that outcome; tests stand in a publication of
// their own for the system's.
class PXPermissionPublication : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        published, // the service is established on the network
        failed,    // the responder refused it, or there is no responder
        stopped,   // the responder dropped it before it was established
        unavailable, // no responder runs (no Avahi daemon, or no system bus to reach one)
    };
    Q_ENUM(Outcome)

    struct Service {
        QString domain;
        QString type;
        QString name;
        quint16 port = 0;
        std::optional<QString> text; // the TXT record's one string; absent: an empty record
        friend bool operator==(const Service &, const Service &) = default;
    };

    using Factory = std::function<std::unique_ptr<PXPermissionPublication>(const Service &)>;

    explicit PXPermissionPublication(const Service &service, QObject *parent = nullptr);
    ~PXPermissionPublication() override;

    const Service &service() const { return m_service; }

    // Starts publishing; the outcome follows as a signal. A name that another host already holds
    // is no failure: the service is published under another name.
    virtual void publish() = 0;
    // Withdraws the service and returns at once, however long the responder takes. No outcome
    // follows.
    virtual void stop() = 0;

    // The publication through the system's DNS-SD responder (the Avahi daemon).
    static std::unique_ptr<PXPermissionPublication> makeSystem(const Service &service);

Q_SIGNALS:
    void outcome(PXPermissionPublication::Outcome outcome);

private:
    const Service m_service;
};
