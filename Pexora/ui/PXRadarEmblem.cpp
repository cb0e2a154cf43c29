/*
 * Draws a round badge with a symbol over an opaque dark disc, plus a tinted blurred glow around
 * it. The glow is drawn by a PXOverhang stacked under the badge, so it can reach past the widget's
 * fixed square without changing the layout. The badge is repainted every time, but the glow is
 * rendered once into an image and redrawn only when the tint, pixel ratio or overlay size changes.
 */
#include "Pexora/ui/PXRadarEmblem.h"

#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

const QColor PXRadarEmblem::backdrop{5, 11, 26};

PXRadarEmblem::PXRadarEmblem(const QString &symbol, const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_size(size)
{
    // The widget is a fixed square of ceil(size) on each side.
    setFixedSize(sizeHint());
    // The badge is decoration and lets clicks through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The margin on each side is the blur's full reach, so the overlay is big enough to hold the
    // whole shadow.
    const int m = int(std::ceil(PXShadow::extent(shadowRadius)));
    m_shadow = new PXOverhang(this, QMargins(m, m, m, m), [this](QPainter &p, const QRectF &f) { paintShadow(p, f); });
}

void PXRadarEmblem::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void PXRadarEmblem::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
    // The glow takes the tint, so the overlay has to repaint as well. Setting a symbol leaves the
    // glow untouched.
    m_shadow->update();
}

QSize PXRadarEmblem::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PXRadarEmblem::paint(QPainter &painter, const QRectF &frame, const QString &symbol, const QColor &tint)
{
    // The disc is the largest circle centred in the frame, so a frame that is not square still
    // gets a round badge.
    const qreal size = std::min(frame.width(), frame.height());
    const QRectF disc(frame.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop);
    painter.drawEllipse(disc);
    // The tint fades from 40% opacity at the centre to 12% at the rim, laid over the opaque
    // backdrop.
    QRadialGradient fill(disc.center(), size / 2);
    fill.setColorAt(0, PXTheme::withOpacity(tint, 0.4));
    fill.setColorAt(1, PXTheme::withOpacity(tint, 0.12));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(PXTheme::withOpacity(tint, 0.6), 1.5));
    // The 1.5-wide ring is inset, so it stays inside the disc's edge.
    painter.drawEllipse(PXShapes::strokeInset(disc, 1.5));
    // The symbol's point size scales with the disc, at 0.42 of its diameter.
    PXSymbol::draw(painter, disc, symbol, tint, 0.42 * size);
    painter.restore();
}

void PXRadarEmblem::paintShadow(QPainter &painter, const QRectF &frame)
{
    const qreal dpr = devicePixelRatioF();
    const QRectF bounds(QPointF(0, 0), QSizeF(m_shadow->size()));
    // The shadow is rebuilt on the first paint and whenever the tint, pixel ratio or device size
    // of the overlay changes.
    if (m_shadowCache.isNull() || m_shadowTint != m_tint || m_shadowCache.devicePixelRatio() != dpr
        || m_shadowCache.size() != (bounds.size() * dpr).toSize()) {
        QPainterPath disc;
        // The shadow's shape is the badge's frame in overlay coordinates, the rect PXOverhang
        // passes in.
        disc.addEllipse(frame);
        m_shadowCache = PXShadow::render(disc, bounds, dpr, shadowRadius, PXTheme::withOpacity(m_tint, shadowOpacity));
        m_shadowTint = m_tint;
    }
    // The cached image spans the whole overlay, so it is drawn at the origin.
    painter.drawImage(QPointF(0, 0), m_shadowCache);
}

void PXRadarEmblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_symbol, m_tint);
}
