/*
 * Defines the logging category for account messages, named pexora.account for filtering.
 */
#include "Pexora/account/PXAccountLog.h"

Q_LOGGING_CATEGORY(lcPXAccount, "pexora.account")
