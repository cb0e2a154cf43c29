/*
 * Wraps an Our Apps screen for the given model in a margin-free accent background and copies its
 * window title.
 */
#include "QuorixUI/OtherAppsView.h"

#include "QuorixUI/OurAppsView.h"

#include "QuorixCore/BundleInformation.h"

#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXTheme.h"

#include <QVBoxLayout>

namespace {

// None when there is no main bundle information.
std::optional<QString> mainBundleID()
{
    const std::shared_ptr<const BundleInformation> bundle = BundleInformation::main();
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

} // namespace

OtherAppsView::OtherAppsView(PromoModel *model, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(PXTheme::accent, this);
    outer->addWidget(background);
    auto *inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    m_screen = new OurAppsView(model, mainBundleID(), AppPlatforms::running, background);
    inner->addWidget(m_screen);
    // The title is copied once, so later changes to the screen's title are not followed.
    setWindowTitle(m_screen->windowTitle());
}
