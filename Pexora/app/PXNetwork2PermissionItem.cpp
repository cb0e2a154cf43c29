/*
 * Learns the local-network permission by trying it: a WebSocket listener is started, and once it
 * is ready a browse runs and a DNS-SD service advertising its port is published. The request is
 * answered by the publication's outcome, by a listener that cannot be made (denied), or by the
 * timeout (notDetermined). m_request numbers requests for the timeout, and m_probe numbers probe
 * generations: stopProbe bumps it, so any queued report from a torn-down probe is dropped.
 * m_answered records that the completions have run; a later outcome may still change the status.
 */
#include "Pexora/app/PXNetwork2PermissionItem.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/probes/PXDiscovery.h"

#include <QTimer>

PXNetwork2PermissionItem::PXNetwork2PermissionItem(QObject *parent)
    : PXNetwork2PermissionItem(Probes{}, parent)
{
}

PXNetwork2PermissionItem::PXNetwork2PermissionItem(Probes probes, QObject *parent)
    : PXPermissionItem(Kind::network2, parent)
    , m_probes(std::move(probes))
{
    // Empty factories are filled with the system's, so tests can replace any one of them alone.
    if (!m_probes.publication)
        m_probes.publication = &PXPermissionPublication::makeSystem;
    if (!m_probes.browser)
        m_probes.browser = [](const QString &domain, const QString &type) {
            return std::make_unique<PXDiscovery::Browser>(domain, type);
        };
}

PXNetwork2PermissionItem::~PXNetwork2PermissionItem()
{
    stopProbe();
}

void PXNetwork2PermissionItem::request(Completion completion)
{
    // A request joining one that is already running only adds its completion; the running probe
    // answers both.
    if (!addCompletion(std::move(completion)))
        return;
    // The timeout lambda keeps this number, so a timer left over from an earlier request finds a
    // different m_request and does nothing.
    const quint64 request = ++m_request;
    m_answered = false;

    // Whatever an earlier request left running (waiting for a late answer) ends here.
    stopProbe();
    // This object is the server's delegate: start() may call networkServerDidFail before it
    // returns.
    m_server = std::make_unique<PXNetworkServer>(m_probes.endpoint, serverConcurrency, this);
    QTimer::singleShot(m_probes.timeoutMs, this, [this, request] { timeoutReached(request); });
    // m_probe is read after stopProbe has bumped it, so this timer belongs to the probe started
    // here. If an outcome stops the probe first, the number no longer matches.
    QTimer::singleShot(m_probes.lifetimeMs, this, [this, probe = m_probe] { lifetimeReached(probe); });
    m_server->start();
}

void PXNetwork2PermissionItem::networkServerDidFail(const TollbrookError &error)
{
    // Called inside start(), so inside request(): the answer is given on the next turn.
    qCDebug(lcApp) << "local-network listener failed:" << error.description();
    // Queued so the completion never runs inside request(). The probe number lets a failure be
    // dropped if the probe was replaced before the queued call runs.
    const quint64 probe = m_probe;
    QMetaObject::invokeMethod(
        this,
        [this, probe] {
            if (probe != m_probe)
                return;
            setStatus(Status::denied);
            stopProbe();
            m_answered = true;
            finishRequest();
        },
        Qt::QueuedConnection);
}

void PXNetwork2PermissionItem::networkServerDidBecomeReady(PXNetworkServer *server)
{
    // Readiness from a replaced server, or a second notice once a service exists, is ignored.
    if (!server || server != m_server.get() || m_service)
        return;
    const std::optional<int> port = server->listenPort();
    // Without a port there is nothing to advertise; the timeout answers the request.
    if (!port)
        return;

    // A null browser is tolerated; the registration alone decides the answer.
    m_browser = m_probes.browser(domain, serviceType);
    if (m_browser)
        m_browser->start();

    // The port comes from the listener's bound port, so it fits in quint16.
    m_service = m_probes.publication({domain, serviceType, serviceName, quint16(*port), QString(serviceText)});
    if (!m_service) {
        // No publication counts as a failure. This runs from the server's queued ready notice,
        // never inside request().
        outcomeReceived(m_probe, PXPermissionPublication::Outcome::failed);
        return;
    }
    const quint64 probe = m_probe;
    // Queued, and tagged with the probe number, so an outcome from a probe that has since stopped
    // is dropped.
    connect(m_service.get(), &PXPermissionPublication::outcome, this,
            [this, probe](PXPermissionPublication::Outcome outcome) { outcomeReceived(probe, outcome); },
            Qt::QueuedConnection);
    m_service->publish();
}

void PXNetwork2PermissionItem::outcomeReceived(quint64 probe, PXPermissionPublication::Outcome outcome)
{
    if (probe != m_probe)
        return;
    qCDebug(lcApp) << "local-network registration:" << outcome << (m_answered ? "(after the answer)" : "");
    switch (outcome) {
    case PXPermissionPublication::Outcome::published:
        setStatus(Status::authorized);
        break;
    case PXPermissionPublication::Outcome::failed:
    case PXPermissionPublication::Outcome::unavailable:
        setStatus(Status::denied);
        break;
    case PXPermissionPublication::Outcome::stopped:
        // A stopped registration does not overwrite a status that was already given. Before any
        // answer, it leaves the permission open.
        if (!m_answered)
            setStatus(Status::notDetermined);
        break;
    }
    // Teardown comes before the completions, so a completion that requests again starts from an
    // empty probe.
    stopProbe();
    m_answered = true;
    finishRequest();
}

void PXNetwork2PermissionItem::timeoutReached(quint64 request)
{
    // Example: the timeout at 1000 ms finds no outcome, so the status becomes notDetermined. A
    // registration established at 3 s still sets authorized, and the 30 s lifetime timer then
    // finds m_probe changed.
    if (request != m_request || m_answered)
        return;
    qCDebug(lcApp) << "local-network listener probe: no answer within" << m_probes.timeoutMs << "ms";
    // The probe keeps running after the timeout so that a late outcome can still be taken.
    setStatus(Status::notDetermined);
    m_answered = true;
    finishRequest();
}

void PXNetwork2PermissionItem::lifetimeReached(quint64 probe)
{
    // The lifetime timer only closes the probe it was set for.
    if (probe != m_probe)
        return;
    qCDebug(lcApp) << "local-network listener probe: no late answer either; closing it";
    stopProbe();
}

void PXNetwork2PermissionItem::stopProbe()
{
    // The generation is bumped first, so reports already queued from the parts removed below are
    // dropped.
    ++m_probe;
    if (m_service) {
        // Disconnected before stop(), so the withdrawn service cannot report an outcome here.
        m_service->disconnect(this);
        m_service->stop();
        m_service.reset();
    }
    m_browser.reset();
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
}
