/*
 * Defines the lcUi logging category under the name pexora.ui.
 */
#include "Pexora/ui/PXUiLog.h"

Q_LOGGING_CATEGORY(lcUi, "pexora.ui")
