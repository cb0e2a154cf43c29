/*
 * Turns one web probe result into a card: computeState reduces the item's address, the model's
 * loading flag and its DataLoaderResult to a plain State, and build lays that State out as
 * widgets. refresh ties the two together. It runs on construction, on setItem and on each
 * resultChanged or loadingChanged signal of the model, and it rebuilds only when the new State
 * differs from the one last built. statusTint and bodyText are pure helpers of computeState, and
 * completeUtf8Length serves bodyText when the body was cut at a byte cap.
 */
#include "Pexora/detail/WebEndpointCard.h"

#include "Pexora/detail/PXCodeBlock.h"
#include "Pexora/detail/PXEndpointAddress.h"
#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/detail/PXSpinner.h"
#include "Pexora/detail/PXSymbolIcon.h"
#include "Pexora/detail/WebDetailsModel.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <array>

namespace {

// The headers the card lists, in this order whatever order the server sent them; each is shown
// under this spelling even when the response used other letter case.
const std::array<QLatin1String, 3> shownHeaders{QLatin1String("Server"), QLatin1String("Content-Type"),
                                                QLatin1String("WWW-Authenticate")};

// The length of `data` without a multi-byte sequence that the cap cut short at its end.
qsizetype completeUtf8Length(const QByteArray &data)
{
    const qsizetype size = data.size();
    // Walks back at most four bytes, the longest UTF-8 sequence, to the last byte that is not a
    // continuation byte. Example: data ending in E2 82 skips 82 at back 1 and finds lead E2 at
    // back 2, which expects 3 bytes; since 2 < 3 it returns size - 2, dropping both.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: keep looking for the lead
        // Lead patterns 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx announce 1 to 4 bytes; any other
        // byte counts as 1, so nothing is trimmed and the decoder sees it as it is.
        const int expected = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return back < expected ? size - back : size;
    }
    // Reached for empty data or when every byte looked at is a continuation byte; nothing is
    // trimmed then.
    return size;
}

// Builds a borderless horizontal strip: returns the new child widget of parent and hands back its
// layout through *layout, which the caller then fills.
QWidget *row(QWidget *parent, QHBoxLayout **layout, int spacing)
{
    auto *w = new QWidget(parent);
    *layout = new QHBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

} // namespace

QColor WebEndpointCard::statusTint(int statusCode)
{
    // Bounds are inclusive, so 299 is green and 300 accent; a code below 200, such as 101, falls
    // through to red like one above 499.
    if (statusCode >= 200 && statusCode <= 299)
        return PXTheme::green;
    if (statusCode >= 300 && statusCode <= 399)
        return PXTheme::accent;
    if (statusCode >= 400 && statusCode <= 499)
        return PXTheme::orange;
    return PXTheme::red;
}

std::optional<QString> WebEndpointCard::bodyText(const std::optional<QByteArray> &data, bool wasTruncated)
{
    // A missing and an empty body both yield none, so the card shows its no-data text instead of
    // an empty block.
    if (!data || data->isEmpty())
        return std::nullopt;
    // Only a truncated body is trimmed; an untruncated body ending in a broken sequence keeps it
    // and fails decoding below.
    const QByteArrayView bytes = wasTruncated ? QByteArrayView(*data).first(completeUtf8Length(*data))
                                              : QByteArrayView(*data);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // Any decoding error discards the whole body rather than showing part of it.
    if (decoder.hasError())
        return std::nullopt;
    // Cleaning happens before trimming, so a body made only of control characters and spaces also
    // ends as none.
    const QString text = PXDisplayText::block(decoded).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

WebEndpointCard::State WebEndpointCard::computeState(const std::optional<QString> &address, bool isLoading,
                                                     const std::optional<DataLoaderResult> &result,
                                                     const QString &scheme, int port)
{
    State s;
    s.schemeTag = scheme.toUpper();
    s.endpoint = PXEndpointAddress::endpointText(address, port);
    // A result already present wins over the loading flag: while loading with a result at hand,
    // the card shows that result, not the spinner.
    const bool waiting = isLoading && !result;
    const bool succeeded = result && !result->error();

    if (waiting) {
        s.status = State::Status::spinner;
    } else if (succeeded) {
        // A successful result without a status code gets no pill, so the status slot stays empty.
        if (result->statusCode) {
            s.status = State::Status::pill;
            s.pillText = QString::number(*result->statusCode);
            s.pillTint = statusTint(*result->statusCode);
        }
    } else if (address) {
        s.status = State::Status::pill;
        s.pillText = QStringLiteral("Unreachable");
        s.pillTint = PXTheme::slate;
    }

    if (waiting) {
        s.content = State::Content::connecting;
        s.text = QStringLiteral("Connecting to ") + scheme + QStringLiteral("://")
            + PXEndpointAddress::hostText(address) + QStringLiteral("\u2026");
        return s;
    }
    if (!succeeded) {
        s.content = State::Content::message;
        // A failed result with an address shows its error; no address shows the no-address line
        // whether or not a result came; an address with no result and no load running reports the
        // failed load.
        if (result && address)
            s.text = QStringLiteral("Couldn\u2019t connect: ") + result->error()->localizedDescription;
        else if (!address)
            s.text = QStringLiteral("No address available.");
        else
            s.text = QStringLiteral("Failed to load ") + *address + QStringLiteral(".");
        return s;
    }

    s.content = State::Content::result;
    // Common name first, then subject, each added once: when both hold the same text it is listed
    // a single time.
    for (const std::optional<QString> &name : {result->tlsCommonName, result->tlsSubject}) {
        if (name && !s.certificateNames.contains(*name))
            s.certificateNames.append(*name);
    }
    // Unknown trust counts as untrusted for the lock, but showsNotTrusted is set only for an
    // explicit false, so unknown trust draws the orange lock without the warning line.
    s.certificateTrusted = result->certificateTrusted.value_or(false);
    s.showsNotTrusted = result->certificateTrusted == false;
    // The outer loop over shownHeaders fixes the display order; the inner break keeps only the
    // first match in the result's iteration order, so a repeated header appears once.
    for (const QLatin1String &shown : shownHeaders) {
        for (auto it = result->headers.constBegin(); it != result->headers.constEnd(); ++it) {
            if (it.key().compare(shown, Qt::CaseInsensitive) == 0) {
                s.headers.append({QString(shown), it.value()});
                break;
            }
        }
    }
    // wasTruncated is kept even when the body is none; build only uses it when it hands a body to
    // the code block.
    s.body = bodyText(result->data, result->wasTruncated);
    s.wasTruncated = result->wasTruncated;
    // Example: scheme "https" gives "No HTTPS data available."
    s.noDataText = QStringLiteral("No ") + scheme.toUpper() + QStringLiteral(" data available.");
    return s;
}

WebEndpointCard::WebEndpointCard(const PXScannerItemPtr &item, WebDetailsModel *model, const QString &scheme, int port,
                                 QWidget *parent)
    : PXCardBackground(20, std::nullopt, parent)
    , m_item(item)
    , m_model(model)
    , m_scheme(scheme)
    , m_port(port)
{
    setObjectName(QStringLiteral("webEndpointCard"));
    // The card's only layout; build empties and refills it on every rebuild.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(14);
    // Without a model the card never updates by itself: it is never loading and has no result, so
    // it shows the failed-load or no-address message.
    if (model) {
        connect(model, &WebDetailsModel::resultChanged, this, &WebEndpointCard::refresh);
        connect(model, &WebDetailsModel::loadingChanged, this, &WebEndpointCard::refresh);
    }
    // Builds the first layout; m_built is still false, so this call always builds.
    refresh();
}

void WebEndpointCard::setItem(const PXScannerItemPtr &item)
{
    m_item = item;
    refresh();
}

void WebEndpointCard::refresh()
{
    // m_model is a QPointer, so a destroyed model reads as null here: not loading and no result.
    const bool loading = m_model && m_model->isLoading();
    const std::optional<DataLoaderResult> result = m_model ? m_model->result() : std::nullopt;
    State next = computeState(m_item->addr(), loading, result, m_scheme, m_port);
    // State equality skips a rebuild when a signal changes nothing visible, such as loadingChanged
    // while a result is already present; m_built forces the first call through even if the
    // computed State equals the default one.
    if (m_built && next == m_state)
        return;
    m_state = std::move(next);
    build();
}

void WebEndpointCard::build()
{
    m_built = true;
    // Takes every item out of the column and deletes its widget, and with it the children built
    // last time; deleting a null widget does nothing.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const State &s = m_state;

    QHBoxLayout *header = nullptr;
    m_column->addWidget(row(this, &header, 10));
    // row already added the strip to the column; the layout's parentWidget is that strip, which
    // then parents the header's children.
    QWidget *headerRow = header->parentWidget();
    headerRow->setObjectName(QStringLiteral("webHeader"));
    header->addWidget(new PXTag(s.schemeTag, PXTheme::accent, headerRow), 0, Qt::AlignVCenter);
    auto *endpoint = new PXFittedText(s.endpoint, PXTextStyles::font(PXTextStyle::footnote, std::nullopt, PXFontDesign::monospaced),
                                      PXTheme::textSecondary, headerRow);
    endpoint->setObjectName(QStringLiteral("webEndpoint"));
    endpoint->setMaximumLines(1);
    endpoint->setElideMode(Qt::ElideMiddle);
    header->addWidget(endpoint, 1, Qt::AlignVCenter);
    header->addSpacing(8);
    // With Status::none nothing follows the spacing, and the endpoint text keeps the stretch.
    if (s.status == State::Status::spinner) {
        header->addWidget(new PXSpinner(PXTheme::accent, PXSpinner::smallSize, headerRow), 0, Qt::AlignVCenter);
    } else if (s.status == State::Status::pill) {
        auto *pill = new PXPill(s.pillText, QString(), s.pillTint, headerRow);
        pill->setObjectName(QStringLiteral("webStatus"));
        header->addWidget(pill, 0, Qt::AlignVCenter);
    }

    const QFont footnote = PXTextStyles::font(PXTextStyle::footnote);
    switch (s.content) {
    case State::Content::connecting: {
        auto *text = new PXFittedText(s.text, footnote, PXTheme::textSecondary, this);
        text->setObjectName(QStringLiteral("webConnecting"));
        m_column->addWidget(text);
        break;
    }
    case State::Content::message: {
        QHBoxLayout *line = nullptr;
        QWidget *messageRow = row(this, &line, 8);
        messageRow->setObjectName(QStringLiteral("webMessageRow"));
        line->addWidget(new PXSymbolIcon(QStringLiteral("xmark.circle"), PXTheme::textTertiary, footnote.pixelSize(), messageRow),
                        0, Qt::AlignTop);
        auto *text = new PXFittedText(s.text, footnote, PXTheme::textSecondary, messageRow);
        text->setObjectName(QStringLiteral("webMessage"));
        line->addWidget(text, 1);
        m_column->addWidget(messageRow);
        break;
    }
    case State::Content::result: {
        // The certificate and header blocks appear only when non-empty, while the body slot always
        // shows either the code block or the no-data line.
        if (!s.certificateNames.isEmpty()) {
            auto *certificate = new QWidget(this);
            certificate->setObjectName(QStringLiteral("webCertificate"));
            auto *block = new QVBoxLayout(certificate);
            block->setContentsMargins(0, 0, 0, 0);
            block->setSpacing(6);
            auto *caption = new PXFittedText(QStringLiteral("CERTIFICATE"),
                                             PXTextStyles::tracked(PXTextStyles::font(PXTextStyle::caption2, QFont::DemiBold), 1.2),
                                             PXTheme::textSecondary, certificate);
            caption->setAccessibleName(QStringLiteral("Certificate"));
            block->addWidget(caption);
            QHBoxLayout *names = nullptr;
            block->addWidget(row(certificate, &names, 8));
            const QFont mono = PXTextStyles::font(PXTextStyle::footnote, std::nullopt, PXFontDesign::monospaced);
            const QString symbol = s.certificateTrusted ? QStringLiteral("lock.fill")
                                                        : QStringLiteral("lock.trianglebadge.exclamationmark.fill");
            auto *lock = new PXSymbolIcon(symbol, s.certificateTrusted ? PXTheme::green : PXTheme::orange, mono.pixelSize(),
                                          certificate);
            lock->setObjectName(QStringLiteral("webCertificateSymbol"));
            names->addWidget(lock, 0, Qt::AlignTop);
            auto *nameText = new PXFittedText(QString(), mono, PXTheme::white, certificate);
            nameText->setObjectName(QStringLiteral("webCertificateNames"));
            nameText->setMultiLine(true);
            // Each distinct certificate name gets its own line.
            nameText->setText(s.certificateNames.join(QLatin1Char('\n')));
            nameText->setSelectable(true);
            names->addWidget(nameText, 1);
            if (s.showsNotTrusted) {
                auto *warning = new PXFittedText(QStringLiteral("Not trusted by this system"),
                                                 PXTextStyles::font(PXTextStyle::caption), PXTheme::orange, certificate);
                warning->setObjectName(QStringLiteral("webNotTrusted"));
                block->addWidget(warning);
            }
            m_column->addWidget(certificate);
        }
        if (!s.headers.isEmpty()) {
            auto *headers = new QWidget(this);
            headers->setObjectName(QStringLiteral("webHeaders"));
            auto *list = new QVBoxLayout(headers);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(4);
            const QFont mono = PXTextStyles::font(PXTextStyle::caption, std::nullopt, PXFontDesign::monospaced);
            for (const auto &[name, value] : s.headers) {
                QHBoxLayout *line = nullptr;
                QWidget *headerLine = row(headers, &line, 8);
                headerLine->setObjectName(QStringLiteral("webHeaderRow"));
                auto *nameText = new PXFittedText(name, mono, PXTheme::textTertiary, headerLine);
                nameText->setMaximumLines(1);
                line->addWidget(nameText, 0);
                auto *valueText = new PXFittedText(value, mono, PXTheme::textSecondary, headerLine);
                valueText->setObjectName(QStringLiteral("webHeaderValue"));
                valueText->setMaximumLines(1);
                valueText->setElideMode(Qt::ElideMiddle);
                valueText->setSelectable(true);
                line->addWidget(valueText, 1);
                headerLine->setAccessibleName(name + QStringLiteral(": ") + valueText->text());
                list->addWidget(headerLine);
            }
            m_column->addWidget(headers);
        }
        if (s.body) {
            m_column->addWidget(new PXCodeBlock(*s.body, s.wasTruncated, this));
        } else {
            auto *none = new PXFittedText(s.noDataText, footnote, PXTheme::textSecondary, this);
            none->setObjectName(QStringLiteral("webNoData"));
            m_column->addWidget(none);
        }
        break;
    }
    }
}
