/*
 * Defines the logging category lcDetail under the name pexora.detail.
 */
#include "Pexora/detail/PXDetailLog.h"

Q_LOGGING_CATEGORY(lcDetail, "pexora.detail")
