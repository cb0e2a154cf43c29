// Feeds arbitrary bytes to the RTSP probe's reply reader, as a device on the network could: the
// whole-reply test, strict decoding, status and header parsing, and the choice of reply. The
// input's first byte picks where it is cut into an OPTIONS and a DESCRIBE reply.
#include "Pexora/probes/PXRtspProbe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    PXRtspProbe::isComplete(bytes);
    const std::optional<QString> whole = PXRtspProbe::decodeReply(bytes);
    if (whole)
        PXRtspProbe::parseResponse(*whole);

    const qsizetype cut = size ? qsizetype(data[0]) * bytes.size() / 256 : 0;
    const std::optional<QString> options = PXRtspProbe::decodeReply(bytes.left(cut));
    const std::optional<QString> describe = PXRtspProbe::decodeReply(bytes.mid(cut));
    const std::optional<PXRtspProbe::Result> result =
        PXRtspProbe::resultFromReplies(QStringLiteral("10.0.0.1"), 554, options, describe);
    // Only the two headers the scan uses are ever kept.
    if (result && result->headers.size() > 2)
        __builtin_trap();
    return 0;
}
