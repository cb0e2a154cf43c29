#pragma once

#include "Pexora/probes/PXDiscoveryServiceInfo.h"

#include <QByteArray>
#include <QLatin1String>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// DNS Service Discovery: browsing a service type, resolving each instance to its host, port and
// TXT record, and looking the host up to its addresses. The registration of a service of our own
// is PXDiscovery::Service (PXDiscoveryService.h).
namespace PXDiscovery {

using ServiceInfo = PXDiscoveryServiceInfo;
using ServiceInfoPtr = PXDiscoveryServiceInfoPtr;
using ServiceList = PXDiscoveryServiceList;

// The meta-query whose answers name the service types announced on the network. Its answers come
// as DNS-SD spells them: the type's first label as the name ("_ipp"), the rest with the domain as
// the type ("_tcp.local."), and "." as the domain.
inline constexpr QLatin1String serviceTypeQuery("_services._dns-sd._udp.");
bool isServiceTypeQuery(const QString &type);

// A network may announce any number of service types, and each listed type costs the scanner a
// browser of its own; the meta-query lists no more than this many.
inline constexpr int maxServiceTypes = 64;

// Flags of an answer, as DNS-SD gives them.
enum AnswerFlag : quint32 {
    moreComing = 0x1, // more answers of the same batch follow at once
    add = 0x2,        // the answer adds (rather than removes) what it names
};

// The strings of a TXT record as a map: keys lower-cased, the value after the first "=", a later
// key replacing an earlier one. The walk ends at a zero-length string or one that would run past
// the end.
QMap<QString, QString> parseTXTRecord(const uchar *bytes, qsizetype length);
inline QMap<QString, QString> parseTXTRecord(const QByteArray &record)
{
    return parseTXTRecord(reinterpret_cast<const uchar *>(record.constData()), record.size());
}

// The text of a DNS-SD error code, for diagnostic lines.
QString errorDescription(qint32 code);

// One connection to the system's DNS-SD responder, used on the browser's thread only; its answers
// arrive on that thread. An operation that does not start has the identifier 0.
class Backend
{
public:
    using OperationID = quint64;

    class Listener
    {
    public:
        // A null text is a missing one.
        virtual void browseAnswer(quint32 flags, quint32 interfaceIndex, qint32 error, const QString &name,
                                  const QString &type, const QString &domain) = 0;
        // `port` in host byte order; `txt` the record's bytes.
        virtual void resolveAnswer(OperationID operation, quint32 flags, quint32 interfaceIndex, qint32 error,
                                   const QString &fullName, const QString &host, quint16 port,
                                   const QByteArray &txt) = 0;
        // `address` as numeric text, with a zone for a link-local IPv6 address.
        virtual void addressAnswer(OperationID operation, quint32 flags, quint32 interfaceIndex, qint32 error,
                                   const QString &hostName, const QString &address) = 0;
        // The lookup's first complete batch has been answered.
        virtual void addressLookupEnded(OperationID operation) = 0;
        // No responder answers (none runs, or it went away): nothing more will come.
        virtual void backendUnavailable(const QString &reason) = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~Backend() = default;
    virtual bool startBrowse(const QString &type, const QString &domain) = 0;
    virtual void stopBrowse() = 0;
    virtual OperationID startResolve(quint32 interfaceIndex, const QString &name, const QString &type,
                                     const QString &domain) = 0;
    // IPv4 and IPv6 addresses of `host`.
    virtual OperationID startAddressLookup(quint32 interfaceIndex, const QString &host) = 0;
    virtual void release(OperationID operation) = 0;
};

using BackendFactory = std::function<std::unique_ptr<Backend>(Backend::Listener &)>;

// The system's responder: the Avahi daemon (PXAvahiDiscovery.cpp).
std::unique_ptr<Backend> makeAvahiBackend(Backend::Listener &listener);

// Browses one service type in one domain and keeps the instances present, each resolved and
// looked up as it appears, emitting the whole list at every change. It works on its own thread
// ("PXDiscovery.Browser.queue"); every public function may be called from any thread.
class Browser : public QObject
{
    Q_OBJECT

public:
    Browser(const QString &domain, const QString &type, QObject *parent = nullptr);
    // Tests run the browser over a backend of their own.
    Browser(const QString &domain, const QString &type, BackendFactory backend, QObject *parent = nullptr);
    // Ends the browse and every resolve and lookup.
    ~Browser() override;

    const QString &domain() const { return m_domain; }
    const QString &type() const { return m_type; }

    // Begins browsing; returns at once.
    void start();
    // Ends browsing, forgets every service and finishes the stream: no signal but finished()
    // follows.
    void stop();

    bool isBrowsing() const { return m_browsing.load(); }
    // Set when no DNS-SD responder answered, so the browse could not run (or ended early).
    bool couldNotRun() const { return m_couldNotRun.load(); }
    bool isFinished() const { return m_finished.load(); }

    // The current list, in order of arrival.
    ServiceList services() const;
    // The services whose addresses hold exactly `address`, in list order.
    ServiceList servicesForAddress(const QString &address) const;

Q_SIGNALS:
    // The whole list, at every change.
    void servicesChanged(const PXDiscoveryServiceList &services);
    // No DNS-SD responder answered; the browser yields nothing more.
    void failedToRun();
    // The stream has ended (stop).
    void finished();

private:
    class Core;
    friend class Core;

    const QString m_domain;
    const QString m_type;
    std::unique_ptr<QThread> m_thread;
    Core *m_core = nullptr; // lives on m_thread, deleted there when it finishes

    mutable QMutex m_servicesLock; // guards m_services, which the core writes
    ServiceList m_services;

    std::atomic<bool> m_browsing{false};
    std::atomic<bool> m_couldNotRun{false};
    std::atomic<bool> m_finished{false};
};

} // namespace PXDiscovery
