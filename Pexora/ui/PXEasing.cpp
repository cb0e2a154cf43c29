/*
 * Evaluates two fixed cubic Bézier curves from (0, 0) to (1, 1) through QEasingCurve. Each curve
 * is built once, on first use, as a function-local static.
 */
#include "Pexora/ui/PXEasing.h"

#include <QEasingCurve>
#include <QPointF>

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

namespace PXEasing {

double easeOut(double progress)
{
    static const QEasingCurve curve = bezier({0, 0}, {0.58, 1});
    return curve.valueForProgress(progress);
}

double easeInOut(double progress)
{
    static const QEasingCurve curve = bezier({0.42, 0}, {0.58, 1});
    return curve.valueForProgress(progress);
}

} // namespace PXEasing
