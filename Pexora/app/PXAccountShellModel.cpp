#include "Pexora/app/PXAccountShellModel.h"

#include "Pexora/account/PXAccount.h"
#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXBundleInfo.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/DictionaryBundleInformation.h"

#include <QTimer>

PXAccountShellModel::PXAccountShellModel(AccountModel &model, QObject *parent)
    : PXAccountModelInterface(parent)
    , m_model(&model)
{
    connect(&model, &AccountModel::statusChanged, this, &PXAccountModelInterface::statusChanged);
}

std::unique_ptr<PXAccountShellModel> PXAccountShellModel::makeShared()
{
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
    const auto finish = [guard = QPointer<PXAccountShellModel>(this), done = std::move(done)] {
        if (guard && done)
            done();
    };
    const std::optional<StoredAccount> account = m_model ? m_model->account() : std::nullopt;
    if (!account || !m_model->isSignedIn() || account->appleUserID.isEmpty()) {
        QTimer::singleShot(0, this, finish);
        return;
    }
    m_model->appleCredentialState()(account->appleUserID, [finish](AccountModel::CredentialStateResult result) {
        // What a revoked or missing credential leads to belongs to the sign-in flow; here it is noted.
        if (const auto *state = std::get_if<AppleCredentialState>(&result);
            state && *state != AppleCredentialState::authorized)
            qCInfo(lcApp) << "The Apple credential is no longer authorized";
        finish();
    });
}
