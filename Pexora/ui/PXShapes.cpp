#include "Pexora/ui/PXShapes.h"

#include <algorithm>
#include <array>

namespace {

// How far the continuous corner reaches along each edge, in radii, and its control points as
// (back along the incoming edge, along the outgoing edge) pairs.
constexpr qreal reach = 1.52866483;
constexpr std::array<std::array<qreal, 2>, 9> cornerPoints = {{
    {1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100},
    {0.37282392, 0.16906013}, {0.16906013, 0.37282392}, {0.07491100, 0.63149399},
    {0, 0.86840689}, {0, 1.08849323}, {0, reach},
}};

} // namespace

namespace PXShapes {

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal maxRadius = std::min(rect.width(), rect.height()) / 2;
    const qreal r = std::clamp(radius, 0.0, maxRadius);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    if (r * reach > maxRadius) {
        path.addRoundedRect(rect, r, r);
        return path;
    }
    struct Corner {
        QPointF at;
        QPointF in;  // direction of the edge arriving at the corner
        QPointF out; // direction of the edge leaving it
    };
    const std::array<Corner, 4> corners = {{
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    }};
    auto point = [r](const Corner &c, qreal back, qreal along) { return c.at - c.in * (back * r) + c.out * (along * r); };
    path.moveTo(point(corners[3], 0, reach));
    for (const Corner &c : corners) {
        path.lineTo(point(c, reach, 0));
        for (size_t i = 0; i < cornerPoints.size(); i += 3) {
            path.cubicTo(point(c, cornerPoints[i][0], cornerPoints[i][1]),
                         point(c, cornerPoints[i + 1][0], cornerPoints[i + 1][1]),
                         point(c, cornerPoints[i + 2][0], cornerPoints[i + 2][1]));
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QRectF strokeInset(const QRectF &rect, qreal lineWidth)
{
    const qreal h = lineWidth / 2;
    return rect.adjusted(h, h, -h, -h);
}

} // namespace PXShapes
