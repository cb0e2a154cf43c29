/*
 * Defines the device layer's logging category, enabled from info messages upward.
 */
#include "QuorixDevice/QuorixDeviceLog.h"

Q_LOGGING_CATEGORY(lcQuorixDevice, "quorix.device.platform", QtInfoMsg)
