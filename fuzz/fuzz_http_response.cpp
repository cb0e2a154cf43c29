// An HTTP response as a device sends it, split into reads as the network might, through the
// fetcher's response parser and header filter.

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXHttpResponseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read size and whether the request was HEAD.
    const qsizetype step = (data[0] & 0x7F) + 1;
    PXHttpResponseParser parser((data[0] & 0x80) != 0);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray body;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        if (!parser.feed(bytes.sliced(at, std::min(step, bytes.size() - at)), &body))
            break;
    }
    parser.finishAtClose();
    if (body.size() > bytes.size() || parser.headers().size() > 256)
        __builtin_trap();
    (void)DataLoader::keptHeaders(parser.headers());
    return 0;
}
