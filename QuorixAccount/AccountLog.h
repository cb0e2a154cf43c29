#pragma once

class QuorixLogger;

// The one logger of the account area ("quorix.account"), made on first use.
const QuorixLogger &accountLogger();
