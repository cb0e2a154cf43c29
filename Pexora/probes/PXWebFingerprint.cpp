/*
 * Fetches a host's root page on each given endpoint and turns each answer into a fingerprint
 * result. fingerprint creates a FingerprintJob that counts the fetches still running. Each ended
 * fetch goes to collect, which runs analyse; analyse decodes the body, extracts the title and
 * matches the term tables. When the count reaches zero, the job queues delivery: it merges
 * duplicates by normalised final URL, sorts by URL, calls the completion once and then deletes
 * itself. The helpers endpointUrl, extractTitle, containsTerm, analyse and mergeAndSort keep no
 * state and need no event loop.
 */
#include "Pexora/probes/PXWebFingerprint.h"

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXMarkupText.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>

namespace {

// Decodes as UTF-8 and returns an empty string on any malformed sequence, so a body in another
// encoding gives no title and adds no terms instead of being matched as garbled text.
QString decodeStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString();
    return text;
}

// The key under which results of one page merge: the final URL without a default port.
QString mergeKey(const PXWebFingerprintResult &result)
{
    // A result without a usable URL gets a fresh random key, so it never merges with another
    // result and always survives.
    if (!result.response.url || !result.response.url->isValid() || result.response.url->isEmpty())
        return QUuid::createUuid().toString();
    QUrl url = *result.response.url;
    if ((url.scheme() == QLatin1String("https") && url.port() == 443)
        || (url.scheme() == QLatin1String("http") && url.port() == 80))
        url.setPort(-1);
    const QString key = url.toString(QUrl::FullyEncoded);
    return key.isEmpty() ? QUuid::createUuid().toString() : key;
}

QString sortText(const PXWebFingerprintResult &result)
{
    // Sorting uses the full written URL, port included, not the merge key; a result without a URL
    // sorts as the empty string, ahead of the rest.
    return result.response.url ? result.response.url->toString(QUrl::FullyEncoded) : QString();
}

// Finds the first occurrence of `needle` (ASCII, lower case) from `from`, ignoring case.
qsizetype findIgnoringCase(QStringView text, QLatin1String needle, qsizetype from)
{
    return text.indexOf(needle, from, Qt::CaseInsensitive);
}

// Gathers the analysed outcomes of one fingerprint call and hands them over once every fetch has
// ended; it deletes itself after delivering, or goes with the context it is parented to.
class FingerprintJob final : public QObject
{
public:
    FingerprintJob(int pending, PXWebFingerprint::Completion completion)
        : m_pending(pending)
        , m_completion(std::move(completion))
    {
    }

    void collect(const std::optional<DataLoaderResult> &outcome)
    {
        if (outcome) {
            if (std::optional<PXWebFingerprintResult> result = PXWebFingerprint::analyse(*outcome))
                m_collected.append(std::move(*result));
        }
        // Each ended fetch decrements the count exactly once, whether it was answered, failed or
        // had no buildable URL. A job created for N endpoints therefore delivers after its N-th
        // collect.
        if (--m_pending == 0)
            deliver();
    }

    void deliver()
    {
        // Queued so that the completion never runs inside fingerprint or inside a loader callback;
        // for an empty endpoint list this makes the answer come from the event loop like any
        // other.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Moved out first so that the completion can run at most once.
                PXWebFingerprint::Completion completion = std::move(m_completion);
                const QList<PXWebFingerprintResult> results = PXWebFingerprint::mergeAndSort(m_collected);
                // The completion may destroy the job, for example by deleting the context that
                // owns it; the guard keeps deleteLater from reaching a destroyed object.
                QPointer<FingerprintJob> self(this);
                if (completion)
                    completion(results);
                if (self)
                    self->deleteLater();
            },
            Qt::QueuedConnection);
    }

private:
    // Fetches not yet ended; starts at the number of endpoints.
    int m_pending;
    PXWebFingerprint::Completion m_completion;
    QList<PXWebFingerprintResult> m_collected; // in the order the fetches ended
};

} // namespace

const QStringList &PXWebFingerprint::cameraVendorTerms()
{
    // Lower case, because analyse lowercases the text before matching and containsTerm compares
    // case-sensitively.
    static const QStringList terms{
        QStringLiteral("axis"),     QStringLiteral("avigilon"), QStringLiteral("dahua"),     QStringLiteral("ezviz"),
        QStringLiteral("foscam"),   QStringLiteral("hanwha"),   QStringLiteral("hikvision"), QStringLiteral("reolink"),
        QStringLiteral("vivotek"),  QStringLiteral("wyze"),
    };
    return terms;
}

const QStringList &PXWebFingerprint::cameraPhrases()
{
    static const QStringList terms{
        QStringLiteral("digital security camera"), QStringLiteral("ip camera"), QStringLiteral("network camera"),
        QStringLiteral("onvif"),                   QStringLiteral("unifi protect"),
    };
    return terms;
}

const QStringList &PXWebFingerprint::networkTerms()
{
    // The last one is the address that a common home router's web interface answers at.
    static const QStringList terms{
        QStringLiteral("router"),   QStringLiteral("gateway"),        QStringLiteral("access point"),
        QStringLiteral("unifi os"), QStringLiteral("routerlogin.net"),
    };
    return terms;
}

void PXWebFingerprint::fingerprint(const QString &host, const QList<Endpoint> &endpoints, QObject *context,
                                   Completion completion)
{
    // The count includes endpoints whose URL cannot be built, since each of those still reports
    // once through collect.
    auto *job = new FingerprintJob(int(endpoints.size()), std::move(completion));
    // As a child of the context, the job goes when the context is destroyed, and the completion is
    // then never called; without a context the job lives until it delivers.
    if (context)
        job->setParent(context);
    if (endpoints.isEmpty()) {
        job->deliver();
        return;
    }
    // Every fetch is started before any can end: completions arrive from the event loop only.
    for (const Endpoint &endpoint : endpoints) {
        const std::optional<QUrl> url = endpointUrl(host, endpoint);
        if (!url) {
            // An unbuildable URL still counts as an ended fetch. It is queued rather than
            // collected at once, so the count cannot reach zero while fetches are still being
            // started.
            QMetaObject::invokeMethod(job, [job] { job->collect(std::nullopt); }, Qt::QueuedConnection);
            continue;
        }
        DataLoader::Request request;
        request.url = *url;
        // Each fetch is bounded by pageByteLimit and fetchTimeout, and its outcome, present or
        // not, goes to collect.
        DataLoader::load(request, pageByteLimit, fetchTimeout, job,
                         [job](std::optional<DataLoaderResult> outcome) { job->collect(outcome); });
    }
}

std::optional<QUrl> PXWebFingerprint::endpointUrl(const QString &host, const Endpoint &endpoint)
{
    QString bare = host;
    // A bracketed literal such as [fe80::1%eth0] becomes fe80::1%eth0, because setHost takes the
    // bare address; an unbracketed host is used as given.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    // Port 0 passes this check; negative ports and ports above 65535 yield no URL.
    if (bare.isEmpty() || endpoint.port < 0 || endpoint.port > 65535)
        return std::nullopt;
    QUrl url;
    url.setScheme(endpoint.scheme);
    // QUrl brackets an IPv6 literal (zone included) when it writes the URL.
    url.setHost(bare);
    url.setPort(endpoint.port);
    url.setPath(QStringLiteral("/"));
    // QUrl leaves a malformed host empty or the URL invalid, so such hosts yield no URL instead of
    // a request with no target.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> PXWebFingerprint::extractTitle(QStringView body)
{
    const QLatin1String open("<title");
    const QLatin1String close("</title");
    qsizetype at = findIgnoringCase(body, open, 0);
    // Only the title element itself: "<titlebar>" or "<title-x>" are other tags.
    while (at != -1) {
        // Example: in "<titlebar><title>Cam</title>", the match at 0 is followed by 'b' and
        // skipped, and the match at 10 is followed by '>' and kept. A "<title" at the very end of
        // the body is also skipped.
        const qsizetype after = at + open.size();
        if (after < body.size() && (body.at(after) == QLatin1Char('>') || body.at(after).isSpace()))
            break;
        at = findIgnoringCase(body, open, at + 1);
    }
    if (at == -1)
        return std::nullopt;
    // The tag may carry attributes, so the content starts after the first '>' that follows the
    // name.
    const qsizetype gt = body.indexOf(QLatin1Char('>'), at + open.size());
    if (gt == -1)
        return std::nullopt;
    const qsizetype contentStart = gt + 1;
    qsizetype end = findIgnoringCase(body, close, contentStart);
    while (end != -1) {
        // The closing tag may have whitespace before its '>', as in "</title >"; a closing
        // "</titles>" is passed over and the search goes on.
        qsizetype k = end + close.size();
        while (k < body.size() && body.at(k).isSpace())
            ++k;
        if (k < body.size() && body.at(k) == QLatin1Char('>'))
            break;
        end = findIgnoringCase(body, close, end + 1);
    }
    if (end == -1)
        return std::nullopt;
    // A title that is empty or only whitespace counts as absent, both before and after references
    // are decoded.
    const std::optional<QString> raw = PXMarkupText::trimmedNonEmpty(body.mid(contentStart, end - contentStart).toString());
    if (!raw)
        return std::nullopt;
    const std::optional<QString> decoded =
        PXMarkupText::trimmedNonEmpty(PXMarkupText::decodeCharacterReferences(*raw, true));
    if (!decoded)
        return std::nullopt;
    // Cut to titleLimit, 200 characters, after trimming.
    return PXMarkupText::leadingCharacters(*decoded, titleLimit);
}

bool PXWebFingerprint::containsTerm(QStringView text, QStringView term)
{
    // An empty term would match at every position, so it matches nowhere.
    if (term.isEmpty())
        return false;
    // Every occurrence is tried. In "taxis axis", the hit at 1 fails its left edge ('t'), and the
    // hit at 6 succeeds. Punctuation counts as a boundary, so "axis-cam" contains "axis".
    for (qsizetype at = text.indexOf(term); at != -1; at = text.indexOf(term, at + 1)) {
        const qsizetype end = at + term.size();
        const bool startsWord = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool endsWord = end >= text.size() || !text.at(end).isLetterOrNumber();
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

std::optional<PXWebFingerprint::Result> PXWebFingerprint::analyse(const DataLoaderResult &outcome)
{
    // Only an outcome with no status code and no TLS names yields nothing; TLS names alone are
    // enough for a result.
    if (!outcome.statusCode && !outcome.tlsCommonName && !outcome.tlsSubject)
        return std::nullopt;

    const QString body = outcome.data ? decodeStrictUtf8(*outcome.data) : QString();
    Result result;
    result.response = outcome;
    // The body is dropped from the stored response; only what was derived from it is kept.
    result.response.data.reset();
    result.title = extractTitle(body);

    QStringList identityParts;
    // The identity is what the device states about itself: title, certificate common name and
    // subject, and the Server header, looked up under the lower-case key "server".
    for (const std::optional<QString> &part : {result.title, outcome.tlsCommonName, outcome.tlsSubject})
        if (part)
            identityParts.append(*part);
    const auto server = outcome.headers.constFind(QStringLiteral("server"));
    if (server != outcome.headers.cend())
        identityParts.append(server.value());
    const QString identity = identityParts.join(QLatin1Char(' ')).toLower();
    // The page text joins identity and body, so phrases and network terms are also found in the
    // title or certificate names when the body is empty or not UTF-8.
    const QString page = identity + QLatin1Char(' ') + body.toLower();

    // Vendor names count only where the device names itself; phrases count anywhere.
    for (const QString &term : cameraVendorTerms())
        if (containsTerm(identity, term))
            result.cameraTerms.append(term);
    // A term is listed at most once, however often it occurs, and in table order rather than the
    // order it appears in the text.
    for (const QString &term : cameraPhrases())
        if (containsTerm(page, term))
            result.cameraTerms.append(term);
    for (const QString &term : networkTerms())
        if (containsTerm(page, term))
            result.networkTerms.append(term);
    return result;
}

QList<PXWebFingerprint::Result> PXWebFingerprint::mergeAndSort(const QList<Result> &collected)
{
    QList<Result> survivors;
    QHash<QString, bool> seen;
    // collected is in the order the fetches ended, so among results with the same final URL the
    // first to end survives.
    for (const Result &result : collected) {
        const QString key = mergeKey(result);
        if (seen.contains(key))
            continue;
        seen.insert(key, true);
        survivors.append(result);
    }
    // stable_sort keeps results with equal sort text, such as those without a URL, in arrival
    // order.
    std::stable_sort(survivors.begin(), survivors.end(),
                     [](const Result &a, const Result &b) { return sortText(a) < sortText(b); });
    return survivors;
}
