#include "PXAccountModelStub.h"

#include <QTimer>

PXAccountModelStub::PXAccountModelStub(QObject *parent) : PXAccountModelInterface(parent) {}

void PXAccountModelStub::start()
{
    ++m_starts;
}

void PXAccountModelStub::refreshOnActivation()
{
    ++m_refreshes;
}

void PXAccountModelStub::verifyAppleCredential(std::function<void()> done)
{
    ++m_verifications;
    // Never inside the call, as with the real check.
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done();
    });
}

void PXAccountModelStub::setStatus(std::optional<ServiceStatus> status, bool provisional)
{
    // Emits statusChanged only when the status or provisional flag actually differs.
    if (status == m_status && provisional == m_provisional)
        return;
    m_status = status;
    m_provisional = provisional;
    Q_EMIT statusChanged();
}
