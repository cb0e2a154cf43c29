/*
 * Paints the card behind an app in one static paint() routine, so other code can paint the same
 * card onto any painter. The widget's paintEvent calls it with its stored glow image and amount,
 * and the setters only store state and schedule a repaint. Painting fills a rounded base, builds
 * the tint and glow in an offscreen layer faded by a vertical mask, clips that layer to the card
 * shape and strokes a border.
 */
#include "QuorixUI/OurAppCardBackground.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTheme.h"

#include <QLinearGradient>

#include <algorithm>
#include <QPainter>

OurAppCardBackground::OurAppCardBackground(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void OurAppCardBackground::setGlow(const std::optional<QImage> &glow)
{
    m_glow = glow;
    update();
}

void OurAppCardBackground::setGlowAmount(qreal amount)
{
    // The amount is clamped to 0..1, and a value fuzzy-equal to the current one causes no repaint.
    amount = std::clamp(amount, 0.0, 1.0);
    if (qFuzzyCompare(amount, m_glowAmount))
        return;
    m_glowAmount = amount;
    update();
}

void OurAppCardBackground::paint(QPainter &painter, const QRectF &rect, const std::optional<QImage> &glow,
                                 qreal glowAmount)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = PXShapes::continuousRoundedRect(rect, cornerRadius);
    // The base stands in for a frosted material: a dark wash with the card fill over it.
    painter.fillPath(shape, QColor::fromRgbF(0.05f, 0.07f, 0.13f, 0.55f));
    painter.fillPath(shape, PXTheme::cardFill);

    // The glow layer is drawn on its own and then faded out from top to bottom by a mask.
    const QSize layerSize = rect.size().toSize();
    const qreal ratio = painter.device()->devicePixelRatioF();
    QImage layer(layerSize * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF local(QPointF(0, 0), rect.size());
        const bool hasGlow = glow && !glow->isNull();
        // While the glow comes in, the tint it replaces goes out.
        const qreal tint = hasGlow ? 1 - glowAmount : 1;
        if (tint > 0)
            lp.fillRect(local, PXTheme::withOpacity(PXTheme::accent, tintOpacity * tint));
        if (hasGlow && glowAmount > 0) {
            lp.setOpacity(glowOpacity * glowAmount);
            // The glow is scaled to cover the card and centred, so the overflow is cropped. A 100
            // x 100 glow on a 300 x 120 card becomes 300 x 300, drawn 90 above the top.
            const QSizeF fill = QSizeF(glow->size()).scaled(local.size(), Qt::KeepAspectRatioByExpanding);
            lp.drawImage(QRectF(local.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), *glow);
        }
        lp.setOpacity(1);
        QLinearGradient mask(local.topLeft(), local.bottomLeft());
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(0.45, QColor::fromRgbF(0, 0, 0, 0.35f));
        mask.setColorAt(1, Qt::transparent);
        // DestinationIn keeps the layer's colour and multiplies its alpha by the mask's: full at
        // the top, 35% at 45% of the height and nothing at the bottom.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(local, mask);
    }
    painter.setClipPath(shape);
    painter.drawImage(rect.topLeft(), layer);
    painter.setClipping(false);
    painter.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(rect, 1), cornerRadius - 0.5),
                       QPen(PXTheme::withOpacity(Qt::white, borderOpacity), 1));
    painter.restore();
}

void OurAppCardBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_glow, m_glowAmount);
}
