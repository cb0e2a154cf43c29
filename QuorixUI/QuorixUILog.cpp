/*
 * Defines the quorix.ui logging category behind lcQuorixUi.
 */
#include "QuorixUI/QuorixUILog.h"

Q_LOGGING_CATEGORY(lcQuorixUi, "quorix.ui")
