#pragma once

#include <QString>

#include <optional>

// The three kinds of link of a promoted app, in this order.
enum class OurAppDestination { appStore, testFlight, website };

// "appstore", "testflight", "website": what a click report sends.
QString rawValue(OurAppDestination destination);
std::optional<OurAppDestination> ourAppDestinationFromRawValue(const QString &rawValue);
