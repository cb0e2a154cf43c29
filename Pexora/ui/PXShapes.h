#pragma once

#include <QPainterPath>
#include <QRectF>

// Outlines shared by the components.
namespace PXShapes {

// A rounded rectangle with continuous (smoothly curved) corners. Corners that do not fit the
// longer continuous curve fall back to circular ones of the clamped radius.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);
// A rounded rectangle whose corner radius is half its shorter side.
QPainterPath capsule(const QRectF &rect);
// The rectangle whose stroke of `lineWidth` lies exactly inside `rect`.
QRectF strokeInset(const QRectF &rect, qreal lineWidth);

} // namespace PXShapes
