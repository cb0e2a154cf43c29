/*
 * Rebuilds the card's single column whenever setState brings a different content kind or service
 * list. It deletes every child row, then adds either a loading row with a spinner, an empty row
 * with a symbol, or service rows separated by dividers.
 */
#include "Pexora/detail/ServiceListView.h"

#include "Pexora/detail/ServiceRow.h"
#include "Pexora/detail/StateRow.h"
#include "Pexora/ui/PXDivider.h"

#include <QLayoutItem>
#include <QVBoxLayout>

ServiceListView::ServiceListView(QWidget *parent)
    : PXCardBackground(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("serviceList"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 0, 16, 0);
    m_column->setSpacing(0);
}

ServiceListView::Content ServiceListView::contentFor(const PXDiscoveryServiceList &services, bool isLoading)
{
    // An empty list shows the loading row only while loading. Any services show as rows even if
    // loading is still under way.
    if (services.isEmpty())
        return isLoading ? Content::loading : Content::empty;
    return Content::rows;
}

void ServiceListView::setState(const PXDiscoveryServiceList &services, bool isLoading)
{
    const Content content = contentFor(services, isLoading);
    // Unchanged state skips the rebuild. m_content starts empty, so the first call always builds.
    if (content == m_content && services == m_services)
        return;
    m_content = content;
    m_services = services;
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (content) {
    case Content::loading:
        m_column->addWidget(new StateRow(QStringLiteral("Resolving services\u2026"), std::nullopt, true, this));
        break;
    case Content::empty:
        m_column->addWidget(new StateRow(QStringLiteral("No services advertised"),
                                         QStringLiteral("antenna.radiowaves.left.and.right.slash"), false, this));
        break;
    case Content::rows:
        // Dividers go only between rows: three services give row, divider, row, divider, row.
        for (qsizetype i = 0; i < services.size(); ++i) {
            if (i > 0)
                m_column->addWidget(new PXDivider(this));
            m_column->addWidget(new ServiceRow(services[i], this));
        }
        break;
    }
}
