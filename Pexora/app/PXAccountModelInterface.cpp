/*
 * Holds the process-wide account model, built on first use as the shell model over the real
 * account unless setShared installed one first, and derives the update check from its status.
 */
#include "Pexora/app/PXAccountModelInterface.h"

#include "Pexora/app/PXAccountShellModel.h"

namespace {

std::unique_ptr<PXAccountModelInterface> &instance()
{
    // A function-local static, so the holder exists from its first use until the process exits.
    static std::unique_ptr<PXAccountModelInterface> model;
    return model;
}

} // namespace

PXAccountModelInterface &PXAccountModelInterface::shared()
{
    if (!instance())
        instance() = PXAccountShellModel::makeShared();
    return *instance();
}

void PXAccountModelInterface::setShared(std::unique_ptr<PXAccountModelInterface> model)
{
    instance() = std::move(model);
}

PXAccountModelInterface::~PXAccountModelInterface() = default;

bool PXAccountModelInterface::isUpdateRequired() const
{
    const std::optional<ServiceStatus> current = status();
    // An absent status, or a status whose flag is absent, means no update is required.
    return current && current->isDeprecated.value_or(false);
}
