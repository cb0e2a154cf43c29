#pragma once

#include <QString>

// The warning line for a web sign-in callback link this application refuses. It tells what was
// wrong with the link without writing its values: the scheme, the percent-encoded host, whether
// a path was there, and the names of the query items in link order, percent-encoded as they
// stand in the link (a comma as well, so that names cannot run into one another) and at most
// the first `maximumNames`, so that a link from outside can neither forge nor flood log lines.
namespace RefusedCallbackReport {

inline constexpr int maximumNames = 16;

QString warningText(const QString &link);

} // namespace RefusedCallbackReport
