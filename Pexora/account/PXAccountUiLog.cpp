/*
 * Defines the logging category for account screen messages, named pexora.account.ui.
 */
#include "Pexora/account/PXAccountUiLog.h"

Q_LOGGING_CATEGORY(lcPXAccountUi, "pexora.account.ui")
