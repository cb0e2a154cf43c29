// Feeds arbitrary bytes to the promoted-apps cache reader, and every list that decodes to the
// action rule: a cache that decodes must write itself out and read back the same, and no button
// may ever carry a link that the rule refuses.
#include "QuorixCore/AppPlatform.h"
#include "QuorixCore/OurApps.h"
#include "QuorixPromo/PromoModel.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkKind(const OurAppAction::Kind &kind)
{
    std::visit(
        [](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, OurAppAction::StoreSheet>) {
                require(OurApps::isLinkUsable(payload.fallback) && OurApps::appStoreID(payload.fallback));
            } else if constexpr (std::is_same_v<T, OurAppAction::Open>) {
                require(OurApps::isLinkUsable(payload.link));
                require(!payload.fallback || OurApps::isLinkUsable(*payload.fallback));
            } else if constexpr (std::is_same_v<T, OurAppAction::OpenOrShowCode>) {
                require(OurApps::isLinkUsable(payload.link) && OurApps::isLinkUsable(payload.code)
                        && OurApps::isLinkUsable(payload.url));
            } else {
                require(OurApps::isLinkUsable(payload.code) && OurApps::isLinkUsable(payload.url));
            }
        },
        kind);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<PromoModel::Cache> cache = PromoModel::Cache::decode(json);
    if (!cache)
        return 0;
    require(PromoModel::Cache::decode(cache->encode()) == cache);
    const std::optional<QString> from(QStringLiteral("com.vornel.pexora"));
    for (const PromotedApp &app : cache->apps) {
        for (AppPlatform platform : AppPlatforms::allCases()) {
            const QList<OurAppAction> actions = OurApps::actions(app, platform, from);
            require(actions.size() <= 3);
            for (qsizetype i = 0; i < actions.size(); ++i) {
                // Always App Store, TestFlight, website, each at most once.
                require(i == 0 || int(actions[i - 1].destination) < int(actions[i].destination));
                checkKind(actions[i].kind);
            }
        }
    }
    return 0;
}
