#pragma once

#include "Pexora/engine/PXScanPolicy.h"

#include <QString>

// The host's power, heat and network cost, as the scan policy reads them on Linux:
// power-profiles-daemon for low-power mode, the kernel's thermal zones for the thermal state and
// NetworkManager's metered flag for an expensive path. Where a source is absent the answer is the
// neutral one (off, nominal, a path that is neither constrained nor expensive).
namespace PXSystemConditions {

// True when the active power profile is "power-saver". Blocking, bounded by a short D-Bus time-out;
// call off the main thread.
bool lowPowerModeEnabled();

// The worst state over all thermal zones under root (normally /sys/class/thermal), from each zone's
// temperature against its trip points: critical or hot reached gives critical, passive gives
// serious, active gives fair.
PXScanPolicy::ThermalState thermalState(const QString &root = QStringLiteral("/sys/class/thermal"));

// Asks NetworkManager for the metered state on a worker thread and delivers one path.
std::function<void()> monitorPath(PXScanPolicy::PathDelivery delivery);

} // namespace PXSystemConditions
