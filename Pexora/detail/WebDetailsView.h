#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <QWidget>

class WebDetailsModel;
class WebEndpointCard;

// The "Web" section body: the HTTP endpoint on port 80 above the HTTPS endpoint on port 443.
class WebDetailsView : public QWidget
{
    Q_OBJECT

public:
    WebDetailsView(const PXScannerItemPtr &item, WebDetailsModel *model80, WebDetailsModel *model443,
                   QWidget *parent = nullptr);

    void setItem(const PXScannerItemPtr &item);
    WebEndpointCard *httpCard() const { return m_http; }
    WebEndpointCard *httpsCard() const { return m_https; }

private:
    WebEndpointCard *m_http = nullptr;
    WebEndpointCard *m_https = nullptr;
};
