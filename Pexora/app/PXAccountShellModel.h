#pragma once

#include "Pexora/app/PXAccountModelInterface.h"

#include <QPointer>

#include <memory>

class AccountModel;

// The shell's account model over the framework's real one (PXAccount's): start at launch,
// refresh on activation, the credential check when the main view appears, and the status that
// drives the start-up wait and the "Update Required" overlay. Main thread.
class PXAccountShellModel final : public PXAccountModelInterface
{
    Q_OBJECT
public:
    explicit PXAccountShellModel(AccountModel &model, QObject *parent = nullptr);

    // Installs the program's bundle information for the framework (when none is installed yet) and
    // builds the shell model over PXAccount::shared().
    static std::unique_ptr<PXAccountShellModel> makeShared();

    void start() override;
    std::optional<ServiceStatus> status() const override;
    bool statusIsProvisional() const override;
    bool canLearnStatus() const override;
    void refreshOnActivation() override;
    void verifyAppleCredential(std::function<void()> done) override;

private:
    QPointer<AccountModel> m_model;
};
