/*
 * Asks the delegate for the services at each address and merges the answers once every one has
 * arrived. A generation counter lets only the latest load replace the list. Callbacks of older
 * loads still count down and run their own done callback, but their results are dropped. finish()
 * is the one place that replaces the list, clears loading and emits changed.
 */
#include "Pexora/detail/ServiceListModel.h"

#include "Pexora/engine/PXScannerDelegate.h"

#include <QSet>

#include <memory>

ServiceListModel::ServiceListModel(PXScannerDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{
}

PXDiscoveryServiceList ServiceListModel::unique(const PXDiscoveryServiceList &services)
{
    PXDiscoveryServiceList kept;
    QSet<QString> ids;
    for (const PXDiscoveryServiceInfoPtr &service : services) {
        // Null entries are skipped, and a repeated id keeps its first occurrence, so ids a, b, a
        // give a, b.
        if (!service || ids.contains(service->id()))
            continue;
        ids.insert(service->id());
        kept.append(service);
    }
    return kept;
}

void ServiceListModel::load(const QStringList &addresses, std::function<void()> done)
{
    const quint64 generation = ++m_generation;
    if (addresses.isEmpty() || !m_delegate) {
        finish({});
        if (done)
            done();
        return;
    }
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT changed();
    }

    struct Gathering {
        qsizetype pending = 0;
        PXDiscoveryServiceList combined;
        std::function<void()> done;
    };
    auto gathering = std::make_shared<Gathering>();
    // Every callback shares this state, and the answer that brings pending to zero finishes the
    // gathering, so pending must start at the number of addresses.
    gathering->pending = addresses.size();
    gathering->done = std::move(done);
    for (const QString &address : addresses) {
        m_delegate->services(address, this, [this, gathering, generation](const PXDiscoveryServiceList &found) {
            // In the order the answers arrive, as the lookups finish.
            gathering->combined += found;
            if (--gathering->pending > 0)
                return;
            if (generation == m_generation)
                finish(unique(gathering->combined));
            if (gathering->done)
                std::exchange(gathering->done, nullptr)();
        });
    }
}

void ServiceListModel::finish(const PXDiscoveryServiceList &services)
{
    m_services = services;
    m_isLoading = false;
    Q_EMIT changed();
}
