// Feeds arbitrary answer bodies to the GetDeviceInformation reader.
#include "Pexora/probes/PXOnvifDeviceProber.h"

#include <cstddef>
#include <cstdint>

// Wraps the fuzz bytes as the body of a status-200 result, then applies any information read from
// it to an empty probe match, so that both reading and applying see arbitrary input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    DataLoaderResult result;
    result.statusCode = 200;
    result.data = body;
    const auto information = PXOnvifDeviceProber::readDeviceInformation(result);
    if (information)
        PXOnvifProbeMatch().applying(*information);
    return 0;
}
