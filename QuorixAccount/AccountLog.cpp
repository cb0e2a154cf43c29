/*
 * Function-local static: one logger, made on the first call.
 */
#include "QuorixAccount/AccountLog.h"

#include "QuorixCore/QuorixLogger.h"

const QuorixLogger &accountLogger()
{
    static const QuorixLogger logger(QStringLiteral("account"));
    return logger;
}
