#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSizeF>

#include <QHash>

#include <vector>

// What the radar draws on every frame while it sweeps, made cheap: the sweep's trail and line
// rendered straight into an image, and the blips as sprites. A frame avoids what is costly at
// display rate: a conic gradient takes an arctangent per pixel, antialiased circles are
// flattened and rasterised anew, and Qt's raster engine hands every tall fill to its thread
// pool, whose hand-off costs more than such a small fill. Here each pixel's angle and its
// coverage by the scope come from tables made once per size, the trail's colour from a table
// made once per tint, and each blip from a disc rendered once per colour, size and pixel ratio;
// only the trail's bounding box is touched per frame.
class PXRadarFrame
{
public:
    // Opacity of the trail (before the tint's own) at `behind`, the fraction of a turn behind the
    // sweep line: 0.42 at the line, 0.05 at 22% of a turn, clear from 28% on.
    static qreal trailOpacity(double behind);

    // The box (in canvas points) that a sweep at angle `sweep` draws into: its trail sector and
    // its line, with a little room for antialiasing.
    static QRectF sweepBounds(QSizeF canvas, double sweep);

    // Renders the trail and line of a sweep at angle `sweep` for a square canvas of `canvas`
    // points at `devicePixelRatio`; returns the device pixels written (the rest of image() is clear).
    QRect render(QSizeF canvas, qreal devicePixelRatio, double sweep, const QColor &tint);
    const QImage &image() const { return m_image; }

    // A filled, antialiased disc of `radius` points, centred in its image, at `devicePixelRatio`.
    const QImage &disc(const QColor &color, qreal radius, qreal devicePixelRatio);

private:
    void prepareTables(QSize deviceSize, qreal devicePixelRatio);
    void prepareTrail(const QColor &tint);

    QImage m_image;
    QRect m_dirty;
    QSize m_size;
    qreal m_dpr = 0;
    qreal m_radius = 0; // scope radius in device pixels
    std::vector<quint16> m_angle;   // per device pixel: clockwise angle, a turn = 65536
    std::vector<quint8> m_coverage; // per device pixel: how much of it lies inside the scope
    std::vector<QRgb> m_trail;      // premultiplied trail colour by distance behind the line
    QColor m_trailTint;
    struct DiscKey {
        QRgb color;
        int radius; // in thousandths of a point
        int ratio;  // in thousandths
        friend bool operator==(const DiscKey &, const DiscKey &) = default;
        friend size_t qHash(const DiscKey &k, size_t seed = 0) noexcept { return qHashMulti(seed, k.color, k.radius, k.ratio); }
    };
    QHash<DiscKey, QImage> m_discs;
};
