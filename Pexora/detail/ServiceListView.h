#pragma once

#include "Pexora/probes/PXDiscoveryServiceInfo.h"
#include "Pexora/ui/PXCardBackground.h"

class QVBoxLayout;

// The "Services" section body: a loading row, an empty row, or one row per service.
class ServiceListView : public PXCardBackground
{
    Q_OBJECT

public:
    explicit ServiceListView(QWidget *parent = nullptr);

    void setState(const PXDiscoveryServiceList &services, bool isLoading);

    enum class Content { loading, empty, rows };
    static Content contentFor(const PXDiscoveryServiceList &services, bool isLoading);

private:
    QVBoxLayout *m_column = nullptr;
    PXDiscoveryServiceList m_services;
    std::optional<Content> m_content;
};
