#pragma once

#include <QLoggingCategory>

// Diagnostics of the device layer's own machinery (the Secret Service and rtnetlink adapters).
Q_DECLARE_LOGGING_CATEGORY(lcQuorixDevice)
