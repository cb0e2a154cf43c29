/*
 * Polls the account model on a single-shot timer until its status is present and not provisional,
 * it cannot learn a status, the model is gone or the timeout passes; look then sets m_finished and
 * emits finished, and any later look returns at once.
 */
#include "Pexora/app/PXServiceStatusWait.h"

#include "Pexora/app/PXAccountModelInterface.h"

PXServiceStatusWait::PXServiceStatusWait(PXAccountModelInterface &model, std::chrono::milliseconds timeout,
                                         QObject *parent)
    : QObject(parent)
    , m_model(&model)
    , m_timeout(timeout)
{
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &PXServiceStatusWait::look);
}

void PXServiceStatusWait::start()
{
    // A valid clock means start already ran, so a second call changes nothing.
    if (m_clock.isValid())
        return;
    m_clock.start();
    m_poll.start(0);
}

void PXServiceStatusWait::look()
{
    if (m_finished)
        return;
    const bool final = m_model && m_model->status().has_value() && !m_model->statusIsProvisional();
    // Without a service nothing can answer: waiting would only delay the first screen.
    const bool hopeless = m_model && !m_model->canLearnStatus();
    if (final || hopeless || !m_model || m_clock.elapsed() >= m_timeout.count()) {
        m_finished = true;
        Q_EMIT finished();
        return;
    }
    m_poll.start(pollInterval);
}
