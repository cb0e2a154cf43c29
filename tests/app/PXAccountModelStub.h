#pragma once

#include "Pexora/app/PXAccountModelInterface.h"

// A test double of the account model: it learns a service status only when a test sets one, so
// the start-up wait runs to its timeout, and refreshing or verifying only counts the calls.
class PXAccountModelStub final : public PXAccountModelInterface
{
    Q_OBJECT
public:
    explicit PXAccountModelStub(QObject *parent = nullptr);

    void start() override;
    std::optional<ServiceStatus> status() const override { return m_status; }
    bool statusIsProvisional() const override { return m_provisional; }
    void refreshOnActivation() override;
    void verifyAppleCredential(std::function<void()> done) override;

    // Sets the status as a check-in would; notifies only on a change.
    void setStatus(std::optional<ServiceStatus> status, bool provisional = false);

    int startCount() const { return m_starts; }
    int refreshCount() const { return m_refreshes; }
    int verifyCount() const { return m_verifications; }

private:
    std::optional<ServiceStatus> m_status;
    bool m_provisional = false;
    int m_starts = 0;
    int m_refreshes = 0;
    int m_verifications = 0;
};
