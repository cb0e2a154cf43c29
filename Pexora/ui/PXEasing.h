#pragma once

// The platform's timing curves, as cubic Béziers over progress 0...1.
namespace PXEasing {

double easeOut(double progress);   // (0, 0) (0.58, 1)
double easeInOut(double progress); // (0.42, 0) (0.58, 1)

} // namespace PXEasing
