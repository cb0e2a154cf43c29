/*
 * Renders a radar sweep, a fading trail sector behind a bright line, into a reused premultiplied
 * ARGB image, writing pixels directly. prepareTables caches, per pixel, a coverage value for the
 * scope circle and an angle in 1/65536 turns; these are rebuilt only when the device size or pixel
 * ratio changes. prepareTrail caches trail colours indexed by how far a pixel lies behind the
 * sweep. Each render clears the previous frame's box, fills the trail row by row over only the
 * pixels it can touch, then draws the line, and returns the new box. disc() separately caches
 * antialiased dot images by colour, radius and pixel ratio.
 */
#include "Pexora/ui/PXRadarFrame.h"

#include "Pexora/ui/PXTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// A full turn is 65536 steps, so angles fit in 16 bits and differences wrap with a simple mask.
constexpr int turn = 65536;
constexpr double trailFraction = 0.28;
// ceil(0.28 × 65536) = 18351 steps of trail behind the sweep.
const int trailSteps = int(std::ceil(trailFraction * turn));

inline quint16 toTurn(double radians)
{
    // The fraction is folded into [0, 1), so −π/2 becomes 0.75, which is 49152. The mask maps a
    // rounding result of exactly 1.0 back to 0.
    double f = std::fmod(radians, twoPi) / twoPi;
    if (f < 0)
        f += 1;
    return quint16(int(f * turn) & (turn - 1));
}

// Each premultiplied channel is multiplied by coverage/255 with rounding, which keeps the colour
// valid for premultiplied data.
inline QRgb scaled(QRgb premultiplied, int coverage255)
{
    if (coverage255 >= 255)
        return premultiplied;
    const auto s = [coverage255](int v) { return uint((v * coverage255 + 127) / 255); };
    return (s(qAlpha(premultiplied)) << 24) | (s(qRed(premultiplied)) << 16) | (s(qGreen(premultiplied)) << 8)
        | s(qBlue(premultiplied));
}

// Source-over compositing for premultiplied pixels: the source plus the destination scaled by the
// source's inverse alpha.
inline QRgb over(QRgb src, QRgb dst)
{
    const int inv = 255 - qAlpha(src);
    const auto c = [inv](int s, int d) { return uint(s + (d * inv + 127) / 255); };
    return (c(qAlpha(src), qAlpha(dst)) << 24) | (c(qRed(src), qRed(dst)) << 16) | (c(qGreen(src), qGreen(dst)) << 8)
        | c(qBlue(src), qBlue(dst));
}

} // namespace

// Opacity falls linearly from 0.42 at the sweep to 0.05 at 0.22 turn behind, then to 0 at 0.28.
// For example, 0.11 behind gives 0.235.
qreal PXRadarFrame::trailOpacity(double behind)
{
    if (behind < 0 || behind >= trailFraction)
        return 0;
    if (behind <= 0.22)
        return 0.42 + (0.05 - 0.42) * (behind / 0.22);
    return 0.05 * (1 - (behind - 0.22) / (trailFraction - 0.22));
}

void PXRadarFrame::prepareTables(QSize deviceSize, qreal devicePixelRatio)
{
    // The tables depend only on size and pixel ratio, so an unchanged canvas keeps them.
    if (deviceSize == m_size && devicePixelRatio == m_dpr)
        return;
    m_size = deviceSize;
    m_dpr = devicePixelRatio;
    m_image = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_image.setDevicePixelRatio(devicePixelRatio);
    // The new image is already clear, so nothing is left to erase from an earlier frame.
    m_dirty = QRect();
    const int w = deviceSize.width(), h = deviceSize.height();
    const double cx = w / 2.0, cy = h / 2.0;
    // The scope's radius is 0.84 of half the shorter side, in device pixels.
    m_radius = 0.84 * std::min(w, h) / 2.0;
    m_angle.assign(size_t(w) * size_t(h), 0);
    m_coverage.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // A one-pixel ramp around the circle's edge gives the antialiased coverage; pixels
            // outside it stay at 0 and get no angle.
            const double inside = std::clamp(m_radius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            m_coverage[i] = quint8(std::lround(inside * 255));
            if (inside > 0)
                m_angle[i] = toTurn(std::atan2(dy, dx));
        }
    }
}

void PXRadarFrame::prepareTrail(const QColor &tint)
{
    // The table is rebuilt only for a new tint, or when it is still empty.
    if (tint == m_trailTint && !m_trail.empty())
        return;
    m_trailTint = tint;
    m_trail.resize(size_t(trailSteps));
    for (int d = 0; d < trailSteps; ++d)
        m_trail[size_t(d)] = qPremultiply(PXTheme::withOpacity(tint, trailOpacity(double(d) / turn)).rgba());
}

// The logical-pixel box of the scope centre and the trail's arc. Including the axis points covers
// arcs that bulge past both ends. For a sweep of 0.5 rad, the start is −1.259, so angle 0, the
// rightmost point, is added.
QRectF PXRadarFrame::sweepBounds(QSizeF canvas, double sweep)
{
    // The centre, both ends of the arc and every axis point the arc passes.
    const double cx = canvas.width() / 2, cy = canvas.height() / 2;
    const double radius = 0.84 * std::min(canvas.width(), canvas.height()) / 2;
    const double start = sweep - trailFraction * twoPi;
    double left = cx, right = cx, top = cy, bottom = cy;
    auto include = [&](double angle) {
        const double x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    };
    include(start);
    include(sweep);
    for (int k = int(std::ceil(start / (twoPi / 4))); k * (twoPi / 4) < sweep; ++k)
        include(k * (twoPi / 4));
    // Two pixels of slack on each side cover the antialiased edge and the line's width.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-2, -2, 2, 2);
}

QRect PXRadarFrame::render(QSizeF canvas, qreal devicePixelRatio, double sweep, const QColor &tint)
{
    const QSize deviceSize = (canvas * devicePixelRatio).toSize();
    // A zero-sized canvas draws nothing and returns an empty rect, leaving the tables as they
    // were.
    if (deviceSize.isEmpty())
        return {};
    prepareTables(deviceSize, devicePixelRatio);
    prepareTrail(tint);
    const int w = deviceSize.width(), h = deviceSize.height();
    const double cx = w / 2.0, cy = h / 2.0;

    const double start = sweep - trailFraction * twoPi;
    const QRectF bounds = sweepBounds(canvas, sweep);
    // The box is scaled to device pixels, widened to whole pixels and clipped to the image.
    const QRect box = QRectF(bounds.topLeft() * devicePixelRatio, bounds.bottomRight() * devicePixelRatio)
                          .toAlignedRect()
                          .intersected(QRect(0, 0, w, h));

    // Clear what the last frame wrote, then the trail.
    for (int y = m_dirty.top(); y <= m_dirty.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(m_image.scanLine(y)) + m_dirty.left(), m_dirty.width(), 0u);
    // The trail sector is convex (under half a turn), so each row meets it in one run of pixels:
    // between the two edges and inside the scope. Only that run, a pixel wider each side, is
    // looked up.
    const quint16 sweepTurn = toTurn(sweep);
    const double ax = std::cos(start), ay = std::sin(start), bx = std::cos(sweep), by = std::sin(sweep);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - cy;
        // lo and hi are offsets from the centre column. They start just beyond the scope and are
        // narrowed by each edge of the sector.
        double lo = -m_radius - 1, hi = m_radius + 1;
        // Counter-clockwise of the trail's far edge: ax*dy - ay*dx >= 0.
        if (ay > 1e-9)
            hi = std::min(hi, ax * dy / ay);
        else if (ay < -1e-9)
            lo = std::max(lo, ax * dy / ay);
        else if (ax * dy < -1)
            continue;
        // Clockwise of the sweep line: dx*by - dy*bx >= 0.
        if (by > 1e-9)
            lo = std::max(lo, dy * bx / by);
        else if (by < -1e-9)
            hi = std::min(hi, dy * bx / by);
        else if (-dy * bx < -1)
            continue;
        const int x0 = std::max(box.left(), int(std::floor(cx + lo)) - 1);
        const int x1 = std::min(box.right(), int(std::ceil(cx + hi)) + 1);
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        const size_t row = size_t(y) * size_t(w);
        for (int x = x0; x <= x1; ++x) {
            const quint8 cov = m_coverage[row + size_t(x)];
            if (!cov)
                continue;
            // How far the pixel lies behind the sweep, wrapped into 0 to 65535. Pixels ahead of
            // the sweep wrap to large values and are skipped.
            const int behind = (sweepTurn - m_angle[row + size_t(x)]) & (turn - 1);
            if (behind < trailSteps)
                line[x] = scaled(m_trail[size_t(behind)], cov);
        }
    }

    // The sweep line, 1.5 points wide with butt ends, over the trail: walked along its longer
    // axis, so only the few pixels across it are visited.
    const QRgb lineColor = qPremultiply(PXTheme::withOpacity(tint, 0.95).rgba());
    const double ux = std::cos(sweep), uy = std::sin(sweep);
    // Half of 1.5 points, in device pixels.
    const double halfWidth = 0.75 * devicePixelRatio;
    auto plot = [&](int x, int y) {
        if (!box.contains(x, y))
            return;
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        const double along = px * ux + py * uy;
        const double across = std::abs(px * uy - py * ux);
        // Coverage is the product of three ramps: distance across the line, the start at the
        // centre, and the butt end at the radius.
        const double cov = std::clamp(halfWidth + 0.5 - across, 0.0, 1.0) * std::clamp(along + 0.5, 0.0, 1.0)
            * std::clamp(m_radius - along + 0.5, 0.0, 1.0);
        if (cov > 0) {
            auto *pixel = reinterpret_cast<QRgb *>(m_image.scanLine(y)) + x;
            *pixel = over(scaled(lineColor, int(std::lround(cov * 255))), *pixel);
        }
    };
    const double reach = m_radius + 1;
    // Walking along the axis where the line moves faster means each step crosses it once.
    const bool steep = std::abs(uy) >= std::abs(ux);
    const double major = steep ? uy : ux, minor = steep ? ux : uy;
    // The number of pixels to try on either side of the line's crossing. It grows as the line
    // tilts away from the walking axis.
    const int spread = int(std::ceil((halfWidth + 1.5) / std::abs(major))) + 1;
    const int from = int(std::floor(std::min(0.0, major * reach))) - 1;
    const int to = int(std::ceil(std::max(0.0, major * reach))) + 1;
    for (int m = from; m <= to; ++m) {
        // Where the line's axis crosses this row (or column), in the other coordinate.
        const double t = (m + 0.5) / major;
        const int centre = int(std::floor(t * minor));
        for (int n = centre - spread; n <= centre + spread; ++n) {
            if (steep)
                plot(int(std::floor(cx)) + n, int(std::floor(cy)) + m);
            else
                plot(int(std::floor(cx)) + m, int(std::floor(cy)) + n);
        }
    }
    // Remembered so the next render clears exactly these pixels.
    m_dirty = box;
    return box;
}

const QImage &PXRadarFrame::disc(const QColor &color, qreal radius, qreal devicePixelRatio)
{
    // Radius and ratio are rounded to thousandths, so near-equal floating values share one image.
    const DiscKey key{color.rgba(), int(std::lround(radius * 1000)), int(std::lround(devicePixelRatio * 1000))};
    auto it = m_discs.find(key);
    if (it != m_discs.end())
        return *it;
    // Odd sides keep the centre on a pixel centre, where the caller puts it.
    const int side = 2 * int(std::ceil(radius * devicePixelRatio)) + 3;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double r = radius * devicePixelRatio;
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    // Each distinct key is rendered once and then kept in the hash.
    return *m_discs.insert(key, image);
}
