/*
 * Implements the card widget. The setters repaint only on an actual change. paintEvent hands the
 * static paint routine to a layer cache, keyed by radius and tint and also given the size and
 * pixel ratio, so the fill, tint gradient and border are drawn again only when one of these
 * changes.
 */
#include "Pexora/ui/PXCardBackground.h"

#include "Pexora/ui/PXLayerCache.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTheme.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

PXCardBackground::PXCardBackground(qreal radius, std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_tint(tint)
{
}

void PXCardBackground::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void PXCardBackground::setTint(std::optional<QColor> tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void PXCardBackground::paint(QPainter &painter, const QRectF &rect, qreal radius, const std::optional<QColor> &tint)
{
    // An empty rect draws nothing and leaves the painter's state untouched.
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = PXShapes::continuousRoundedRect(rect, radius);
    painter.fillPath(shape, PXTheme::cardFill);
    // The tint layer is added over the base fill, never in place of it.
    if (tint) {
        // Past the centre the gradient pads with its clear end, so the tint is gone by mid-card.
        QLinearGradient g(rect.topLeft(), rect.center());
        g.setColorAt(0, PXTheme::withOpacity(*tint, tintOpacity));
        g.setColorAt(1, PXTheme::clearOf(*tint));
        painter.fillPath(shape, g);
    }
    // A vertical gradient from the brighter top to the fainter bottom gives the border its lighter
    // upper edge.
    QLinearGradient border(rect.topLeft(), rect.bottomLeft());
    border.setColorAt(0, PXTheme::withOpacity(Qt::white, borderTopOpacity));
    border.setColorAt(1, PXTheme::withOpacity(Qt::white, borderBottomOpacity));
    painter.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(rect, 1), radius - 0.5),
                       QPen(QBrush(border), 1));
    painter.restore();
}

void PXCardBackground::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The cache key joins the radius with the tint's ARGB hex name, so changing either draws a
    // fresh layer; only the exposed region is copied to the screen.
    m_cache.draw(p, event->region(), size(), devicePixelRatioF(),
                 QStringLiteral("%1/%2").arg(m_radius).arg(m_tint ? m_tint->name(QColor::HexArgb) : QString()),
                 [this](QPainter &cp) { paint(cp, rect(), m_radius, m_tint); });
}
