/*
 * Stacks two web endpoint cards, plain HTTP on port 80 above HTTPS on port 443. Each card is
 * driven by its own model, which the caller passes in.
 */
#include "Pexora/detail/WebDetailsView.h"

#include "Pexora/detail/WebEndpointCard.h"

#include <QVBoxLayout>

WebDetailsView::WebDetailsView(const PXScannerItemPtr &item, WebDetailsModel *model80, WebDetailsModel *model443,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("webDetails"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_http = new WebEndpointCard(item, model80, QStringLiteral("http"), 80, this);
    m_https = new WebEndpointCard(item, model443, QStringLiteral("https"), 443, this);
    column->addWidget(m_http);
    column->addWidget(m_https);
}

void WebDetailsView::setItem(const PXScannerItemPtr &item)
{
    // A newer item is handed to both cards; the view itself keeps no copy of it.
    m_http->setItem(item);
    m_https->setItem(item);
}
