/*
 * Keeps one pixmap of a static layer and renders it again only when the key, the size or the ratio
 * changes. Every draw then copies the exposed rectangles out of that pixmap.
 */
#include "Pexora/ui/PXLayerCache.h"

#include <QPainter>

void PXLayerCache::draw(QPainter &painter, const QRegion &exposed, QSize size, qreal devicePixelRatio,
                        const QString &key, const PaintFunction &paint)
{
    // A 100 by 40 widget at ratio 1.5 needs a 150 by 60 pixmap; an empty size draws nothing.
    const QSize deviceSize = (QSizeF(size) * devicePixelRatio).toSize();
    if (deviceSize.isEmpty())
        return;
    // invalidate nulls m_key, which forces a render here.
    if (m_key.isNull() || key != m_key || m_pixmap.size() != deviceSize || m_pixmap.devicePixelRatio() != devicePixelRatio) {
        m_pixmap = QPixmap(deviceSize);
        m_pixmap.setDevicePixelRatio(devicePixelRatio);
        m_pixmap.fill(Qt::transparent);
        QPainter p(&m_pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
        // A null key never matches, so an empty caller key is made non-null.
        m_key = key.isNull() ? QStringLiteral("") : key;
        ++m_renders;
    }
    blit(painter, exposed, m_pixmap, devicePixelRatio);
}

void PXLayerCache::blit(QPainter &painter, const QRegion &exposed, const QPixmap &pixmap, qreal devicePixelRatio)
{
    painter.save();
    for (const QRect &rect : exposed) {
        painter.setClipRect(rect);
        const QRectF r(rect);
        // The pixmap is addressed in device pixels, so the source rectangle is the logical one
        // scaled by the ratio.
        painter.drawPixmap(r, pixmap, QRectF(r.topLeft() * devicePixelRatio, r.size() * devicePixelRatio));
    }
    painter.restore();
}
