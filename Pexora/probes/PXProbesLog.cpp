/*
 * Defines the "pexora.probes" logging category that the probe code writes to.
 */
#include "Pexora/probes/PXProbesLog.h"

Q_LOGGING_CATEGORY(lcProbes, "pexora.probes")
