/*
 * Paints the radar in two layers. The disc, ticks, rings and cross go into a pixmap kept in device
 * pixels, which is rebuilt only when the canvas size, pixel ratio or tint changes. The sweep,
 * blips and centre are painted on every paint, with the sweep drawn by PXRadarFrame. The geometry,
 * blip, angle and fade helpers are static and depend only on their arguments, so drawStatic and
 * drawDynamic can paint without a widget. The clock subscription is re-evaluated on show, mode
 * change and reduce-motion change, and dropped on hide; paintEvent reads the angle from the
 * clock's current time.
 */
#include "Pexora/ui/PXRadarView.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXRadarFrame.h"
#include "Pexora/ui/PXTheme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

double frac(double x)
{
    // Fractional part, always in [0, 1), including for negatives: frac(-0.25) is 0.75.
    return x - std::floor(x);
}

QRectF circle(QPointF c, qreal r)
{
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

// Index j of a group uses d = base + j. The angle steps by 0.618034 of a turn from one index to
// the next, and the distance is a sine hash mapped into [0.42, 0.92) of R. For example, base 100
// and j 0 give frac(61.9334) = 0.9334 of a turn, about 5.865 rad.
void appendGroup(QList<PXRadarView::Blip> &out, qint64 count, int cap, int base, const QColor &color)
{
    // A negative count yields no blips, and counts above the cap yield exactly cap blips.
    const qint64 n = std::clamp<qint64>(count, 0, cap);
    for (qint64 j = 0; j < n; ++j) {
        const double d = double(base + j);
        out.append({frac(d * 0.618034 + 0.13) * twoPi, frac(std::sin(d * 12.9898) * 43758.5453) * 0.5 + 0.42, color});
    }
}

} // namespace

PXRadarView::PXRadarView(Mode mode, const QColor &tint, qint64 cameras, qint64 possible, qint64 other, QWidget *parent)
    : QWidget(parent), m_mode(mode), m_tint(tint), m_cameras(cameras), m_possible(possible), m_other(other),
      m_frame(std::make_unique<PXRadarFrame>())
{
    // With heightForWidth returning the width, layouts keep the widget square.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Clicks pass through the radar to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reduce motion decides whether the sweep runs, where it points and how blips fade, so a
    // change needs a new subscription and a repaint.
    connect(&PXMotion::instance(), &PXMotion::reduceMotionChanged, this, [this] {
        updateSubscription();
        update();
    });
}

PXRadarView::~PXRadarView() = default;

void PXRadarView::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Whether the clock should drive this view depends on the mode.
    updateSubscription();
    update();
}

void PXRadarView::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    // The static layer is rebuilt at the next paint, because m_staticTint no longer matches.
    update();
}

void PXRadarView::setCounts(qint64 cameras, qint64 possible, qint64 other)
{
    if (cameras == m_cameras && possible == m_possible && other == m_other)
        return;
    m_cameras = cameras;
    m_possible = possible;
    m_other = other;
    update();
}

bool PXRadarView::isAnimating(Mode mode, bool reduceMotion)
{
    return mode == Mode::scanning && !reduceMotion;
}

// -π/2 points straight up in y-down coordinates. Because every radar derives its angle from the
// same clock time, all of them share one phase. For example, 4.0 s gives t = 0.8, a quarter turn,
// which is π/2 and points down.
double PXRadarView::sweepAngle(double referenceSeconds, bool animating)
{
    if (!animating)
        return -std::numbers::pi / 2;
    double t = std::fmod(referenceSeconds, sweepPeriod);
    // fmod keeps the sign of a negative time, so it is shifted into [0, sweepPeriod).
    if (t < 0)
        t += sweepPeriod;
    return t / sweepPeriod * twoPi;
}

QList<PXRadarView::Blip> PXRadarView::blips(qint64 cameras, qint64 possible, qint64 other)
{
    QList<Blip> out;
    out.reserve(otherCap + possibleCap + cameraCap);
    // Cameras last, so they are drawn on top.
    appendGroup(out, other, otherCap, 300, PXTheme::textSecondary);
    appendGroup(out, possible, possibleCap, 200, PXTheme::yellow);
    appendGroup(out, cameras, cameraCap, 100, PXTheme::red);
    return out;
}

double PXRadarView::blipFade(double sweep, double blipAngle, Mode mode, bool reduceMotion)
{
    // With no moving sweep, every blip shows at full strength.
    if (mode != Mode::scanning || reduceMotion)
        return 1;
    // m is how far the sweep has passed the blip, in [0, 2π). Just after the sweep passes, m ≈ 0
    // and the fade is 1. Half a turn later it is 1 − 0.575 = 0.425, and it reaches the 0.3 floor
    // at about 0.609 of a turn.
    double m = std::fmod(sweep - blipAngle, twoPi);
    if (m < 0)
        m += twoPi;
    return std::max(0.3, 1 - 1.15 * m / twoPi);
}

PXRadarView::Geometry PXRadarView::geometry(QSizeF canvas)
{
    Geometry g;
    g.centre = QPointF(canvas.width() * 0.5, canvas.height() * 0.5);
    // Uses the smaller side, so a 300×200 canvas gives r0 = 100 and R = 84.
    g.r0 = std::min(canvas.width(), canvas.height()) * 0.5;
    g.R = 0.84 * g.r0;
    return g;
}

QList<PXRadarView::Tick> PXRadarView::ticks(const Geometry &g)
{
    QList<Tick> out;
    out.reserve(tickCount);
    // Ticks end at 0.98 r0, outside the scope radius R = 0.84 r0, so they ring the disc.
    const qreal b = 0.98 * g.r0;
    for (int i = 0; i < tickCount; ++i) {
        const double theta = double(i) / tickCount * twoPi;
        // 72 ticks are 5° apart, so every 6th tick (each 30°, starting at +x) is major and starts
        // further in.
        const bool major = i % 6 == 0;
        const qreal a = (major ? 0.90 : 0.93) * g.r0;
        const QPointF dir(std::cos(theta), std::sin(theta));
        out.append({QLineF(g.centre + dir * a, g.centre + dir * b), major});
    }
    return out;
}

QPointF PXRadarView::blipPosition(const Geometry &g, const Blip &blip)
{
    return g.centre + QPointF(std::cos(blip.angle), std::sin(blip.angle)) * (blip.distance * g.R);
}

void PXRadarView::drawStatic(QPainter &p, QSizeF canvas, const QColor &tint)
{
    const Geometry g = geometry(canvas);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The glow runs from 16% of the tint at the centre through 4% halfway to clear at R.
    QRadialGradient disc(g.centre, g.R);
    disc.setColorAt(0, PXTheme::withOpacity(tint, 0.16));
    disc.setColorAt(0.5, PXTheme::withOpacity(tint, 0.04));
    disc.setColorAt(1, PXTheme::clearOf(tint));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(circle(g.centre, g.R));
    // Clearing the brush keeps the later ellipses as outlines only.
    p.setBrush(Qt::NoBrush);

    // Minor and major ticks, each kind as one path with one pen.
    QPainterPath minor, major;
    for (const Tick &t : ticks(g)) {
        QPainterPath &path = t.major ? major : minor;
        path.moveTo(t.line.p1());
        path.lineTo(t.line.p2());
    }
    p.strokePath(minor, QPen(PXTheme::withOpacity(tint, 0.28), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.strokePath(major, QPen(PXTheme::withOpacity(tint, 0.75), 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    p.setPen(QPen(PXTheme::withOpacity(tint, 0.45), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawEllipse(circle(g.centre, g.R));

    QPen dashed(PXTheme::withOpacity(Qt::white, 0.10), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({2, 5});
    dashed.setMiterLimit(10);
    p.setPen(dashed);
    p.drawEllipse(circle(g.centre, 0.66 * g.R));

    p.setPen(QPen(PXTheme::withOpacity(Qt::white, 0.08), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawEllipse(circle(g.centre, 0.33 * g.R));

    QPainterPath cross;
    cross.moveTo(g.centre.x() - g.R, g.centre.y());
    cross.lineTo(g.centre.x() + g.R, g.centre.y());
    cross.moveTo(g.centre.x(), g.centre.y() - g.R);
    cross.lineTo(g.centre.x(), g.centre.y() + g.R);
    p.strokePath(cross, QPen(PXTheme::withOpacity(Qt::white, 0.05), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.restore();
}

void PXRadarView::drawDynamic(QPainter &p, QSizeF canvas, const Frame &f, PXRadarFrame *cache)
{
    // Without a cache, a throwaway frame rebuilds its tables and sprites on every call.
    PXRadarFrame local;
    PXRadarFrame &frame = cache ? *cache : local;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QRect written;
    // Outside scanning, nothing is rendered, so written stays empty and only the blips and centre
    // are painted.
    if (f.mode == Mode::scanning)
        written = frame.render(canvas, dpr, f.sweep, f.tint);
    // A null clip means the whole canvas.
    paintParts(p, geometry(canvas), f, frame, written, dpr, QRectF());
}

void PXRadarView::paintParts(QPainter &p, const Geometry &g, const Frame &f, PXRadarFrame &frame, const QRect &written,
                             qreal dpr, const QRectF &clip)
{
    p.save();
    if (!written.isEmpty()) {
        // written is in device pixels and is converted to points. At dpr 2, a written rect at
        // (300,120) of 200×100 becomes a part at (150,60) of 100×50, and the source rect scales
        // back by dpr.
        QRectF part(QPointF(written.topLeft()) / dpr, QSizeF(written.size()) / dpr);
        if (!clip.isNull())
            part = part.intersected(clip);
        if (!part.isEmpty())
            p.drawImage(part, frame.image(), QRectF(part.topLeft() * dpr, part.size() * dpr));
    }
    // A disc at a point: its sprite drawn 1:1, which places it to the nearest device pixel.
    auto disc = [&](QPointF centre, qreal radius, const QColor &color, qreal opacity) {
        // Skips invisible discs and discs whose box, widened by a point for antialiasing, misses
        // the clip.
        if (opacity <= 0 || (!clip.isNull() && !circle(centre, radius + 1).intersects(clip)))
            return;
        const QImage &sprite = frame.disc(color, radius, dpr);
        p.setOpacity(opacity);
        // The sprite is measured in device pixels, so half its size in points is its size divided
        // by 2·dpr.
        p.drawImage(centre - QPointF(sprite.width(), sprite.height()) / (2 * dpr), sprite);
    };
    for (const Blip &b : f.blips) {
        const QPointF pos = blipPosition(g, b);
        const double k = blipFade(f.sweep, b.angle, f.mode, f.reduceMotion);
        // A faint 7-point halo and a 2.6-point core, both scaled by the fade.
        disc(pos, 7, b.color, 0.22 * k);
        disc(pos, 2.6, b.color, k);
    }
    // Drawn after the blips, so the centre dot and its halo sit on top of them.
    disc(g.centre, 3, f.tint, 1);
    disc(g.centre, 9, f.tint, 0.15);
    // Restoring also resets the opacity left by the last disc.
    p.restore();
}

QRectF PXRadarView::canvasRect() const
{
    // Whole points, so the cached layer lands on pixel boundaries.
    const int side = std::min(width(), height());
    // The largest centred square; for example, 320×300 gives side 300 at x = 10, y = 0.
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

bool PXRadarView::isRunning() const
{
    return PXAnimationClock::instance().isSubscribed(this);
}

void PXRadarView::updateSubscription()
{
    PXAnimationClock::instance().setSubscribed(this, isVisible() && isAnimating(m_mode, PXMotion::instance().reduceMotion()));
}

void PXRadarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSubscription();
}

void PXRadarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden widgets never tick, whatever the mode.
    PXAnimationClock::instance().unsubscribe(this);
}

void PXRadarView::paintEvent(QPaintEvent *event)
{
    const QRectF canvas = canvasRect();
    // A zero width or height leaves nothing to paint.
    if (canvas.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    const QSize deviceSize = (canvas.size() * dpr).toSize();
    if (m_static.isNull() || m_static.size() != deviceSize || m_static.devicePixelRatio() != dpr || m_staticTint != m_tint) {
        m_static = QPixmap(deviceSize);
        m_static.setDevicePixelRatio(dpr);
        m_static.fill(Qt::transparent);
        QPainter sp(&m_static);
        drawStatic(sp, canvas.size(), m_tint);
        m_staticTint = m_tint;
        // Counts rebuilds so tests can see that the cache holds.
        ++m_staticRenders;
    }

    const bool reduce = PXMotion::instance().reduceMotion();
    Frame f;
    f.mode = m_mode;
    f.tint = m_tint;
    f.blips = blips(m_cameras, m_possible, m_other);
    f.reduceMotion = reduce;
    // When not animating, the clock time is ignored and the sweep points up.
    f.sweep = sweepAngle(PXAnimationClock::instance().now(), isAnimating(m_mode, reduce));
    QRect written;
    if (m_mode == Mode::scanning)
        written = m_frame->render(canvas.size(), dpr, f.sweep, f.tint);

    QPainter p(this);
    p.translate(canvas.topLeft());
    const Geometry g = geometry(canvas.size());
    const QRectF whole(QPointF(0, 0), canvas.size());
    // Rectangle by rectangle, each a simple clip (see PXLayerCache).
    for (const QRect &rect : event->region()) {
        // The region is in widget coordinates while the painter is translated to the canvas, so
        // each rect is shifted back and cut to the canvas.
        const QRectF r = QRectF(rect).translated(-canvas.topLeft()).intersected(whole);
        if (r.isEmpty())
            continue;
        p.setClipRect(r);
        // The source rect is scaled by dpr because the pixmap is stored in device pixels.
        p.drawPixmap(r, m_static, QRectF(r.topLeft() * dpr, r.size() * dpr));
        paintParts(p, g, f, *m_frame, written, dpr, r);
    }
}
