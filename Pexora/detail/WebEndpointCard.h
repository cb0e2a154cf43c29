#pragma once

#include "Pexora/engine/PXScannerItem.h"
#include "Pexora/probes/DataLoaderResult.h"
#include "Pexora/ui/PXCardBackground.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class WebDetailsModel;
class QVBoxLayout;

// The result of one web endpoint of the device (HTTP on 80 or HTTPS on 443): a status pill, and
// the certificate, the telling headers and the start of the page, or why there is none.
class WebEndpointCard : public PXCardBackground
{
    Q_OBJECT

public:
    // What the card shows, apart from drawing it.
    struct State {
        enum class Status { none, spinner, pill };
        enum class Content { connecting, result, message };

        QString schemeTag;   // "HTTP", "HTTPS"
        QString endpoint;    // "192.168.1.20:80", "[fd77::20]:80", "—:80"
        Status status = Status::none;
        QString pillText;
        QColor pillTint;
        Content content = Content::message;
        QString text;        // the connecting text or the message
        QStringList certificateNames;
        bool certificateTrusted = false;
        bool showsNotTrusted = false;
        QList<std::pair<QString, QString>> headers; // shown name, value
        std::optional<QString> body;
        bool wasTruncated = false;
        QString noDataText;

        friend bool operator==(const State &, const State &) = default;
    };

    static State computeState(const std::optional<QString> &address, bool isLoading,
                              const std::optional<DataLoaderResult> &result, const QString &scheme, int port);
    // 2xx green, 3xx accent, 4xx orange, anything else red.
    static QColor statusTint(int statusCode);
    // The page as text: valid UTF-8 (a sequence cut by the byte cap is dropped), cleaned of
    // control and direction characters, trimmed; none when nothing is left.
    static std::optional<QString> bodyText(const std::optional<QByteArray> &data, bool wasTruncated);

    WebEndpointCard(const PXScannerItemPtr &item, WebDetailsModel *model, const QString &scheme, int port,
                    QWidget *parent = nullptr);

    void setItem(const PXScannerItemPtr &item);
    const State &state() const { return m_state; }

private:
    void refresh();
    void build();

    PXScannerItemPtr m_item;
    QPointer<WebDetailsModel> m_model;
    const QString m_scheme;
    const int m_port;
    State m_state;
    bool m_built = false;
    QVBoxLayout *m_column = nullptr;
};
