#include "Pexora/app/PXAppLog.h"

// Defines the application's logging category, filtered as pexora.app.
Q_LOGGING_CATEGORY(lcApp, "pexora.app")
