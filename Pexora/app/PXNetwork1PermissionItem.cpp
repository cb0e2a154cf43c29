#include "Pexora/app/PXNetwork1PermissionItem.h"

#include "Pexora/app/PXAppLog.h"

#include <QTimer>

PXNetwork1PermissionItem::PXNetwork1PermissionItem(PXPermissionPublication::Factory factory, int timeoutMs,
                                                   QObject *parent)
    : PXPermissionItem(Kind::network1, parent)
    , m_factory(factory ? std::move(factory) : PXPermissionPublication::Factory(&PXPermissionPublication::makeSystem))
    , m_timeoutMs(timeoutMs)
{
}

PXNetwork1PermissionItem::~PXNetwork1PermissionItem()
{
    stopPublication();
}

PXPermissionPublication::Service PXNetwork1PermissionItem::service()
{
    return {domain, serviceType, serviceName, servicePort, std::nullopt};
}

void PXNetwork1PermissionItem::request(Completion completion)
{
    // A request made while one runs waits for the same answer instead of starting a second
    // publication of the same name.
    if (!addCompletion(std::move(completion)))
        return;

    const quint64 request = ++m_request;
    m_answered = false;

    // A publication left running by an earlier timeout is withdrawn before the new one starts.
    stopPublication();
    m_manager = m_factory(service());
    const quint64 publication = ++m_publication;
    if (m_manager) {
        // Queued: an outcome takes effect after the publication's own call has returned, and
        // never inside request().
        connect(m_manager.get(), &PXPermissionPublication::outcome, this,
                [this, publication](PXPermissionPublication::Outcome outcome) {
                    outcomeReceived(publication, outcome);
                },
                Qt::QueuedConnection);
        m_manager->publish();
    } else {
        QMetaObject::invokeMethod(
            this, [this, publication] { outcomeReceived(publication, PXPermissionPublication::Outcome::failed); },
            Qt::QueuedConnection);
    }

    QTimer::singleShot(m_timeoutMs, this, [this, request] { timeoutReached(request); });
}

void PXNetwork1PermissionItem::outcomeReceived(quint64 publication, PXPermissionPublication::Outcome outcome)
{
    if (publication != m_publication)
        return;
    qCDebug(lcApp) << "local-network publication:" << outcome << (m_answered ? "(after the answer)" : "");
    switch (outcome) {
    case PXPermissionPublication::Outcome::published:
        m_response = Status::authorized;
        setStatus(Status::authorized);
        break;
    case PXPermissionPublication::Outcome::failed:
        m_response = Status::denied;
        setStatus(Status::denied);
        break;
    case PXPermissionPublication::Outcome::stopped:
        // Once the request has its answer, a stop says nothing new.
        if (!m_answered) {
            m_response = Status::notDetermined;
            setStatus(Status::notDetermined);
        }
        break;
    }
    // The answer is known: the service has served its purpose.
    stopPublication();
    m_answered = true;
    finishRequest();
}

void PXNetwork1PermissionItem::timeoutReached(quint64 request)
{
    if (request != m_request || m_answered)
        return;
    qCDebug(lcApp) << "local-network publication: no answer within" << m_timeoutMs << "ms";
    // The publication goes on: a later outcome still sets the status.
    m_response = Status::notDetermined;
    setStatus(Status::notDetermined);
    m_answered = true;
    finishRequest();
}

void PXNetwork1PermissionItem::stopPublication()
{
    if (!m_manager)
        return;
    ++m_publication;
    std::unique_ptr<PXPermissionPublication> publication = std::move(m_manager);
    publication->disconnect(this);
    publication->stop();
}
