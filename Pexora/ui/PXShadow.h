#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

// Soft shadows and glows: a shape blurred and coloured once into an image that the caller caches.
class PXShadow
{
public:
    // The platform's shadow radius is about twice the Gaussian deviation it blurs with.
    static qreal sigmaForRadius(qreal radius) { return radius / 2; }
    // How far a shadow of `radius` visibly reaches beyond its shape.
    static qreal extent(qreal radius) { return sigmaForRadius(radius) * 3; }

    // `shape` (in the logical coordinates of `bounds`) filled with `color` and blurred by a
    // shadow of `radius`, as an image covering `bounds` at `devicePixelRatio`.
    static QImage render(const QPainterPath &shape, const QRectF &bounds, qreal devicePixelRatio, qreal radius,
                         const QColor &color);

    // Blurs an 8-bit alpha image in place: three box passes per axis approximate a Gaussian of
    // deviation `sigma` (in pixels).
    static void blurAlpha(QImage &alpha8, qreal sigma);
};
