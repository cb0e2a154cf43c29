/*
 * Presents every answering web endpoint of one host as a single item, keyed by its address. The
 * name is searched over all results in three passes (title, then TLS common name, then Server
 * header) before falling back to the address. Camera terms in any result make the host a likely
 * camera. The evidence is gathered endpoint by endpoint with duplicates dropped.
 */
#include "Pexora/engine/PXScannerWebItem.h"

namespace {

std::optional<QString> serverHeader(const DataLoaderResult &response)
{
    // The lookup uses the exact key "server"; no case folding is done here.
    const auto it = response.headers.constFind(QStringLiteral("server"));
    if (it == response.headers.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

PXScannerWebItem::PXScannerWebItem(const QString &address, const QList<PXWebFingerprintResult> &results,
                                   PXScannerItemType type)
    : m_address(address)
    , m_results(results)
    , m_type(type)
{
}

QString PXScannerWebItem::name() const
{
    // Each pass checks every result before the next kind of text is tried, so a title on the third
    // endpoint wins over a certificate name on the first.
    for (const PXWebFingerprintResult &r : m_results) {
        if (r.title)
            return *r.title;
    }
    for (const PXWebFingerprintResult &r : m_results) {
        if (r.response.tlsCommonName)
            return *r.response.tlsCommonName;
    }
    for (const PXWebFingerprintResult &r : m_results) {
        if (const auto server = serverHeader(r.response))
            return *server;
    }
    return m_address;
}

QString PXScannerWebItem::desc() const
{
    const qsizetype count = m_results.size();
    // The plural is added for every count other than one, e.g. "0 local web services", "1 local
    // web service", "3 local web services".
    return QString::number(count) + QStringLiteral(" local web service") + (count == 1 ? QString() : QStringLiteral("s"));
}

bool PXScannerWebItem::foundCameraTerms() const
{
    return std::any_of(m_results.cbegin(), m_results.cend(),
                       [](const PXWebFingerprintResult &r) { return !r.cameraTerms.isEmpty(); });
}

PXDeviceClassification PXScannerWebItem::classification() const
{
    return foundCameraTerms() ? PXDeviceClassification::likelyCamera : PXDeviceClassification::other;
}

int PXScannerWebItem::confidence() const
{
    return foundCameraTerms() ? 80 : 0;
}

QList<PXDeviceEvidence> PXScannerWebItem::evidence() const
{
    using S = PXDeviceEvidence::Strength;
    QList<PXDeviceEvidence> list;
    list.reserve(m_results.size() * 6);
    // A handful of entries per endpoint: a scan of the list is cheaper than a set.
    auto add = [&list](PXDeviceEvidence e) {
        // A repeated entry is kept once, e.g. the same Server header on two endpoints of the host.
        if (!list.contains(e))
            list.append(std::move(e));
    };

    for (const PXWebFingerprintResult &r : m_results) {
        const DataLoaderResult &response = r.response;
        const bool camera = !r.cameraTerms.isEmpty();
        if (response.statusCode) {
            const QString where = response.url ? response.url->toString(QUrl::FullyEncoded) : m_address;
            add({QStringLiteral("Web service"),
                 where + QStringLiteral(" returned HTTP ") + QString::number(*response.statusCode), S::informational});
        }
        if (r.title)
            add({QStringLiteral("Web title"), *r.title, camera ? S::moderate : S::informational});
        if (const auto server = serverHeader(response))
            add({QStringLiteral("Web server"), *server, S::informational});
        if (camera)
            add({QStringLiteral("Camera signature"), r.cameraTerms.join(QLatin1String(", ")), S::moderate});
        // Common name and subject are often the same text; it is shown once.
        if (response.tlsCommonName)
            add({QStringLiteral("TLS certificate"), *response.tlsCommonName, S::informational});
        if (response.tlsSubject)
            add({QStringLiteral("TLS certificate"), *response.tlsSubject, S::informational});
        // Only an explicit false adds the trust entry; an unknown trust state adds nothing.
        if (response.certificateTrusted && !*response.certificateTrusted)
            add({QStringLiteral("TLS trust"), QStringLiteral("The local device uses a self-signed or untrusted certificate"),
                 S::informational});
    }
    return list;
}
