#include "Pexora/ui/PXBackground.h"

#include "Pexora/ui/PXLayerCache.h"
#include "Pexora/ui/PXTheme.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Control points as plain arrays: this runs for every lattice point of every size the window
// takes while it is resized.
struct Mesh {
    double x[9], y[9], r[9], g[9], b[9];
};

const Mesh &mesh()
{
    static const Mesh m = [] {
        Mesh out{};
        const auto &points = PXBackground::meshPoints();
        for (size_t i = 0; i < points.size(); ++i) {
            out.x[i] = points[i].position.x();
            out.y[i] = points[i].position.y();
            out.r[i] = points[i].color.redF();
            out.g[i] = points[i].color.greenF();
            out.b[i] = points[i].color.blueF();
        }
        return out;
    }();
    return m;
}

// Cubic Hermite interpolation through three evenly spaced knots with finite-difference
// tangents: smooth through the middle knot, which is what colour smoothing asks for. Past
// either end the nearer segment's cubic continues.
inline double hermite3(double a0, double a1, double a2, double t)
{
    double p0, p1, m0, m1, s;
    if (t > 0.5) {
        s = (t - 0.5) * 2;
        p0 = a1, p1 = a2, m0 = (a2 - a0) / 2, m1 = a2 - a1;
    } else {
        s = t * 2;
        p0 = a0, p1 = a1, m0 = a1 - a0, m1 = (a2 - a0) / 2;
    }
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

// The tensor-product surface: rows along u first, then down v.
inline double surface(const double *c, double u, double v)
{
    return hermite3(hermite3(c[0], c[1], c[2], u), hermite3(c[3], c[4], c[5], u), hermite3(c[6], c[7], c[8], u), v);
}

// The surface parameters whose position is (x, y): Newton's method from `guess`. The mesh is a
// gentle warp of the unit square, so from a neighbour's answer two or three steps converge.
void solve(double x, double y, double &u, double &v)
{
    const Mesh &m = mesh();
    constexpr double h = 1e-5;
    for (int i = 0; i < 12; ++i) {
        const double sx = surface(m.x, u, v), sy = surface(m.y, u, v);
        const double ex = sx - x, ey = sy - y;
        if (std::abs(ex) < 1e-7 && std::abs(ey) < 1e-7)
            break;
        // The cubic extends smoothly past the unit square, so forward differences work at the
        // edges too.
        const double a = (surface(m.x, u + h, v) - sx) / h, b = (surface(m.x, u, v + h) - sx) / h;
        const double c = (surface(m.y, u + h, v) - sy) / h, d = (surface(m.y, u, v + h) - sy) / h;
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-12)
            break;
        u = std::clamp(u - (d * ex - b * ey) / det, 0.0, 1.0);
        v = std::clamp(v - (-c * ex + a * ey) / det, 0.0, 1.0);
    }
}

std::array<double, 3> colorAt(double u, double v)
{
    const Mesh &m = mesh();
    return {std::clamp(surface(m.r, u, v), 0.0, 1.0), std::clamp(surface(m.g, u, v), 0.0, 1.0),
            std::clamp(surface(m.b, u, v), 0.0, 1.0)};
}

std::array<double, 3> colorAtUnit(double x, double y)
{
    double u = x, v = y;
    solve(x, y, u, v);
    return colorAt(u, v);
}

// A 4 by 4 ordered dither keeps the long, dark ramps free of bands.
constexpr float bayer[4][4] = {
    {0 / 16.f, 8 / 16.f, 2 / 16.f, 10 / 16.f},
    {12 / 16.f, 4 / 16.f, 14 / 16.f, 6 / 16.f},
    {3 / 16.f, 11 / 16.f, 1 / 16.f, 9 / 16.f},
    {15 / 16.f, 7 / 16.f, 13 / 16.f, 5 / 16.f},
};

void renderMesh(QImage &image, qreal devicePixelRatio)
{
    const int w = image.width(), h = image.height();
    // Colours on a lattice of 16-point cells, bilinear in between: across a cell this gradient
    // changes by a level or two, so the cells are indistinguishable from solving every pixel.
    const int step = std::max(1, int(16 * devicePixelRatio));
    const int nx = (w - 1) / step + 2, ny = (h - 1) / step + 2;
    std::vector<int> xs(static_cast<size_t>(nx)), ys(static_cast<size_t>(ny));
    for (int i = 0; i < nx; ++i)
        xs[size_t(i)] = std::min(i * step, w - 1);
    for (int j = 0; j < ny; ++j)
        ys[size_t(j)] = std::min(j * step, h - 1);
    std::vector<float> lattice(size_t(nx * ny * 3));
    for (int j = 0; j < ny; ++j) {
        const double y = (ys[size_t(j)] + 0.5) / h;
        double u = 0, v = y;
        for (int i = 0; i < nx; ++i) {
            const double x = (xs[size_t(i)] + 0.5) / w;
            if (i == 0)
                u = x;
            solve(x, y, u, v); // warm-started from the left neighbour
            const auto c = colorAt(u, v);
            float *out = &lattice[size_t((j * nx + i) * 3)];
            out[0] = float(c[0] * 255), out[1] = float(c[1] * 255), out[2] = float(c[2] * 255);
        }
    }
    std::vector<float> row(size_t(nx * 3));
    for (int y = 0; y < h; ++y) {
        const int j = std::min(y / step, ny - 2);
        const int y0 = ys[size_t(j)], y1 = ys[size_t(j + 1)];
        const float fy = y1 > y0 ? float(y - y0) / float(y1 - y0) : 0.f;
        const float *top = &lattice[size_t(j * nx * 3)];
        const float *bottom = &lattice[size_t((j + 1) * nx * 3)];
        for (int k = 0; k < nx * 3; ++k)
            row[size_t(k)] = top[k] + (bottom[k] - top[k]) * fy;
        const float *dither = bayer[y & 3];
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int i = 0; i + 1 < nx; ++i) {
            const int x0 = xs[size_t(i)], x1 = std::min(xs[size_t(i + 1)], w - 1);
            const int end = (i + 2 < nx) ? x1 : w;
            const float span = x1 > x0 ? float(x1 - x0) : 1.f;
            const float *a = &row[size_t(i * 3)];
            const float *b = a + 3;
            const float dr = (b[0] - a[0]) / span, dg = (b[1] - a[1]) / span, db = (b[2] - a[2]) / span;
            float r = a[0], g = a[1], bl = a[2];
            // Lattice colours lie within 0...255 and so does everything between them; a dither
            // below 1 never carries a channel past 255. Plain arithmetic keeps unoptimised
            // builds fast here.
            for (int x = x0; x < end; ++x) {
                const float d = dither[x & 3];
                line[x] = 0xff000000u | (uint(r + d) << 16) | (uint(g + d) << 8) | uint(bl + d);
                r += dr, g += dg, bl += db;
            }
        }
    }
}

// Coverage of device pixel `i` by the interval [a, b) in device pixels.
inline float coverage(int i, double a, double b)
{
    return float(std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i))));
}

// The grid, straight into the pixels: each half-point line lights the one or two device pixels
// it covers with white at 3.5% of its coverage, times the radial mask. Rasterising the lines
// as paths through a gradient gives the same pixels at many times the cost, and the grid is
// redrawn on every resize. Past the mask's outer radius the grid is clear, so lines end there.
void blendGrid(QImage &image, qreal dpr, qreal w, qreal h)
{
    const int dw = image.width(), dh = image.height();
    const double cx = w / 2;
    const double half = PXBackground::gridLineWidth / 2;
    auto blend = [&](int x, int y, float alpha) {
        auto *px = reinterpret_cast<QRgb *>(image.scanLine(y)) + x;
        const QRgb c = *px;
        const auto mix = [alpha](int v) { return uint(v + (255 - v) * alpha + 0.5f); };
        *px = 0xff000000u | (mix(qRed(c)) << 16) | (mix(qGreen(c)) << 8) | mix(qBlue(c));
    };
    auto strength = [&](double lx, double ly) {
        return float(PXBackground::gridOpacity * PXBackground::gridMaskOpacity(std::hypot(lx - cx, ly)));
    };
    for (qreal x : PXBackground::gridLines(w)) {
        if (std::abs(x - cx) >= PXBackground::maskOuterRadius)
            continue;
        const double a = (x - half) * dpr, b = (x + half) * dpr;
        for (int i = std::max(0, int(std::floor(a))); i <= std::min(dw - 1, int(std::ceil(b)) - 1); ++i) {
            const float cov = coverage(i, a, b);
            for (int y = 0; y < dh; ++y) {
                const float s = strength(x, (y + 0.5) / dpr);
                if (s <= 0)
                    break; // the mask only fades further down
                blend(i, y, s * cov);
            }
        }
    }
    for (qreal y : PXBackground::gridLines(h)) {
        if (y >= PXBackground::maskOuterRadius)
            continue;
        const double a = (y - half) * dpr, b = (y + half) * dpr;
        for (int j = std::max(0, int(std::floor(a))); j <= std::min(dh - 1, int(std::ceil(b)) - 1); ++j) {
            const float cov = coverage(j, a, b);
            for (int x = 0; x < dw; ++x) {
                const float s = strength((x + 0.5) / dpr, y);
                if (s > 0)
                    blend(x, j, s * cov);
            }
        }
    }
}

} // namespace

PXBackground::PXBackground(const QColor &glow, QWidget *parent) : QWidget(parent), m_glow(glow)
{
    // Every pixel is painted, so nothing behind needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PXBackground::setGlow(const QColor &glow)
{
    if (glow == m_glow)
        return;
    m_glow = glow;
    update();
}

const std::array<PXBackground::MeshPoint, 9> &PXBackground::meshPoints()
{
    static const std::array<MeshPoint, 9> points = {{
        {{0, 0}, QColor(15, 36, 86)},
        {{0.5, 0}, QColor(12, 30, 74)},
        {{1, 0}, QColor(10, 26, 60)},
        {{0, 0.42}, QColor(7, 19, 49)},
        {{0.6, 0.38}, QColor(10, 27, 68)},
        {{1, 0.48}, QColor(6, 16, 39)},
        {{0, 1}, QColor(3, 7, 15)},
        {{0.5, 1}, QColor(4, 9, 19)},
        {{1, 1}, QColor(2, 5, 12)},
    }};
    return points;
}

QColor PXBackground::meshColorAt(QPointF unit)
{
    const auto c = colorAtUnit(std::clamp(unit.x(), 0.0, 1.0), std::clamp(unit.y(), 0.0, 1.0));
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
}

QList<qreal> PXBackground::gridLines(qreal extent)
{
    QList<qreal> lines;
    if (extent < 0)
        return lines;
    // Integer steps, so that a multiple of the spacing lands exactly on the edge.
    for (int i = 0; i * gridSpacing <= extent; ++i)
        lines.append(i * gridSpacing);
    return lines;
}

qreal PXBackground::gridMaskOpacity(qreal distance)
{
    if (distance <= maskInnerRadius)
        return 1;
    if (distance >= maskOuterRadius)
        return 0;
    if (distance <= maskMiddleRadius)
        return 1 - 0.75 * (distance - maskInnerRadius) / (maskMiddleRadius - maskInnerRadius);
    return 0.25 * (1 - (distance - maskMiddleRadius) / (maskOuterRadius - maskMiddleRadius));
}

QImage PXBackground::render(QSize logicalSize, qreal devicePixelRatio, const QColor &glow)
{
    const QSize deviceSize = (QSizeF(logicalSize) * devicePixelRatio).toSize();
    if (deviceSize.isEmpty())
        return {};
    QImage image(deviceSize, QImage::Format_RGB32);
    renderMesh(image, devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);

    const qreal w = logicalSize.width(), h = logicalSize.height();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    blendGrid(image, devicePixelRatio, w, h);

    // The glow, centred above the top edge so that only its lower part shows.
    if (glow.alphaF() > 0) {
        const QPointF centre(w / 2, h * glowCentreY);
        QRadialGradient g(centre, glowRadius);
        g.setColorAt(0, PXTheme::withOpacity(glow, glowOpacity));
        g.setColorAt(1, PXTheme::clearOf(glow));
        p.fillRect(QRectF(0, 0, w, h), g);
    }
    return image;
}

QWidget *PXBackground::centredColumn(QWidget *screen, const QColor &glow, int maxWidth)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(glow, screen);
    outer->addWidget(background);

    auto *centring = new QHBoxLayout(background);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(background);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(1);
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    return column;
}

void PXBackground::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    const QSize deviceSize = (QSizeF(size()) * dpr).toSize();
    if (m_cache.isNull() || m_cache.size() != deviceSize || m_cache.devicePixelRatio() != dpr || m_cacheGlow != m_glow) {
        m_cache = QPixmap::fromImage(render(size(), dpr, m_glow));
        m_cacheGlow = m_glow;
        ++m_renderCount;
    }
    if (m_cache.isNull())
        return;
    QPainter p(this);
    PXLayerCache::blit(p, event->region(), m_cache, dpr);
}
