/*
 * Adapts the framework's AccountModel to the shell's interface by forwarding each call to a model
 * held through a QPointer. Once that model is destroyed, the calls do nothing and the status reads
 * as absent. The model's statusChanged is relayed as the interface's signal. makeShared installs
 * bundle information for the framework before it builds the adapter over PXAccount::shared().
 */
#include "Pexora/app/PXAccountShellModel.h"

#include "Pexora/account/PXAccount.h"
#include "Pexora/app/PXBundleInfo.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/DictionaryBundleInformation.h"

#include <QTimer>

PXAccountShellModel::PXAccountShellModel(AccountModel &model, QObject *parent)
    : PXAccountModelInterface(parent)
    , m_model(&model)
{
    // Signal-to-signal connection: every status change of the model is emitted again, unchanged.
    connect(&model, &AccountModel::statusChanged, this, &PXAccountModelInterface::statusChanged);
}

std::unique_ptr<PXAccountShellModel> PXAccountShellModel::makeShared()
{
    // Installed only when no main bundle information exists yet, so an earlier installation is
    // kept.
    if (!BundleInformation::main())
        BundleInformation::setMain(std::make_shared<DictionaryBundleInformation>(PXBundleInfo::main().values()));
    return std::make_unique<PXAccountShellModel>(PXAccount::shared().model());
}

void PXAccountShellModel::start()
{
    if (m_model)
        m_model->start();
}

std::optional<PXAccountModelInterface::ServiceStatus> PXAccountShellModel::status() const
{
    // Two checks: the pointer is null once the model is gone, and a live model may have no status
    // yet.
    if (!m_model || !m_model->status())
        return std::nullopt;
    return ServiceStatus{m_model->status()->isDeprecated};
}

bool PXAccountShellModel::statusIsProvisional() const
{
    return m_model && m_model->statusIsProvisional();
}

bool PXAccountShellModel::canLearnStatus() const
{
    return m_model && m_model->isServiceConfigured();
}

void PXAccountShellModel::refreshOnActivation()
{
    if (m_model)
        m_model->refreshOnActivation();
}

void PXAccountShellModel::verifyAppleCredential(std::function<void()> done)
{
    // The guard drops `done` when this shell model was destroyed before the deferred call runs,
    // and an empty `done` is skipped.
    const auto finish = [guard = QPointer<PXAccountShellModel>(this), done = std::move(done)] {
        if (guard && done)
            done();
    };
    if (!m_model) {
        // Even without a model, `done` still runs, on a later turn of the event loop.
        QTimer::singleShot(0, this, finish);
        return;
    }
    // The model's check, not the platform's state alone: a revoked credential ends the session.
    // Deferred, so that `done` never runs inside this call even when the model has nothing to ask.
    m_model->verifyAppleCredential([this, finish] { QTimer::singleShot(0, this, finish); });
}
