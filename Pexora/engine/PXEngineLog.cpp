/*
 * Defines the engine's logging category, named "pexora.engine".
 */
#include "Pexora/engine/PXEngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "pexora.engine")
