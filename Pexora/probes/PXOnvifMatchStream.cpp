/*
 * Emits the map to the consumer unless the stream was cancelled.
 */
#include "Pexora/probes/PXOnvifMatchStream.h"

PXOnvifMatchStream::~PXOnvifMatchStream() = default;

void PXOnvifMatchStream::yield(const PXOnvifProbeMatchMap &matches)
{
    if (!isFinished())
        Q_EMIT matchesChanged(matches);
}
