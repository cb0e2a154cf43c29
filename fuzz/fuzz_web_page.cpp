// A web page as a device serves it, through the title reader and the term scan.

#include "Pexora/probes/PXWebFingerprint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataLoaderResult outcome;
    outcome.url = QUrl(QStringLiteral("http://192.168.1.20:80/"));
    outcome.statusCode = 200;
    outcome.data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first bytes also play the server header, as a device chooses it.
    outcome.headers.insert(QStringLiteral("server"), QString::fromLatin1(outcome.data->left(64)));
    const std::optional<PXWebFingerprintResult> result = PXWebFingerprint::analyse(outcome);
    if (!result || result->response.data)
        __builtin_trap();
    if (result->title && (result->title->isEmpty() || result->title->size() > 200 * 8))
        __builtin_trap();
    return 0;
}
