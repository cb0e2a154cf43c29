#pragma once

#include "Pexora/probes/PXOnvifProbeMatch.h"

#include <QObject>

#include <atomic>

// One subscription to the ONVIF prober's match maps: every change of the prober's records
// arrives as the whole map through `matchesChanged` (queued to the consumer's thread, unbounded).
// The prober never ends a stream; it ends when its consumer cancels it or releases the last
// reference, and the prober's next `stateStream()` then makes a new one.
class PXOnvifMatchStream : public QObject
{
    Q_OBJECT

public:
    ~PXOnvifMatchStream() override;

    bool isFinished() const { return m_finished.load(); }
    // Thread-safe. Maps yielded after it returns are not delivered; ones already queued still are.
    void cancel() { m_finished.store(true); }

Q_SIGNALS:
    void matchesChanged(const PXOnvifProbeMatchMap &matches);

private:
    friend class PXOnvifDeviceProber;
    PXOnvifMatchStream() = default;
    void yield(const PXOnvifProbeMatchMap &matches);

    std::atomic<bool> m_finished{false};
};
