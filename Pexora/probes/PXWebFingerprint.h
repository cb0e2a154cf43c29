#pragma once

#include "Pexora/probes/DataLoaderResult.h"
#include "Pexora/probes/PXWebFingerprintResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// Fetches the root page of one host on several web endpoints at once and reports, for every
// endpoint that answered, the response without its body, the page title and the camera and
// network-equipment terms that the endpoint revealed. Keeps no state and never fails.
class PXWebFingerprint
{
public:
    PXWebFingerprint() = delete;

    using Result = PXWebFingerprintResult;

    struct Endpoint {
        QString scheme; // used unchanged; the fetcher accepts only http and https
        int port = 0;
        friend bool operator==(const Endpoint &, const Endpoint &) = default;
    };

    using Completion = std::function<void(QList<Result>)>;

    // Fetches every endpoint concurrently on the calling thread (which must run an event loop)
    // and calls completion there once every fetch has ended, with the answering endpoints merged
    // by final URL and sorted by it. Destroying `context` (may be null) cancels the fetches and
    // the completion is not called.
    static void fingerprint(const QString &host, const QList<Endpoint> &endpoints, QObject *context,
                            Completion completion);

    static constexpr qint64 pageByteLimit = 262144;
    static constexpr double fetchTimeout = 3.0;
    static constexpr int titleLimit = 200;

    static const QStringList &cameraVendorTerms();
    static const QStringList &cameraPhrases();
    static const QStringList &networkTerms();

    // The pure steps, for tests and fuzzing.
    // scheme://host:port/ with the port always written and an IPv6 host bracketed.
    static std::optional<QUrl> endpointUrl(const QString &host, const Endpoint &endpoint);
    // The content of the first real <title> element, references decoded, trimmed, 200 characters.
    static std::optional<QString> extractTitle(QStringView body);
    // Whether `term` occurs in `text` as whole words (no letter or digit on either side).
    static bool containsTerm(QStringView text, QStringView term);
    // The analysis of one fetch outcome; absent when the endpoint did not answer.
    static std::optional<Result> analyse(const DataLoaderResult &outcome);
    // Merges results with the same normalised final URL (the first survives) and sorts them.
    static QList<Result> mergeAndSort(const QList<Result> &collected);
};
