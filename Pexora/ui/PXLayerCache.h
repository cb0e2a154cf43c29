#pragma once

#include <QPixmap>
#include <QRegion>

#include <functional>

class QPainter;

// A widget's static layer, drawn once into a pixmap at the device pixel ratio and then copied,
// rectangle by rectangle, into whatever part of the widget is exposed. Each rectangle is its
// own simple clip: under a clip of several rectangles Qt's raster engine turns a copy into a
// span fill, which it hands to its thread pool when tall, and which costs far more than the
// copy when something small animates nearby every frame.
class PXLayerCache
{
public:
    using PaintFunction = std::function<void(QPainter &)>;

    // Renders through `paint` when the size, ratio or key changed since the last render.
    void draw(QPainter &painter, const QRegion &exposed, QSize size, qreal devicePixelRatio, const QString &key,
              const PaintFunction &paint);
    void invalidate() { m_key.clear(); }
    int renderCount() const { return m_renders; }

    // Copies `pixmap` (covering the widget at `devicePixelRatio`) into each rectangle of `exposed`.
    static void blit(QPainter &painter, const QRegion &exposed, const QPixmap &pixmap, qreal devicePixelRatio);

private:
    QPixmap m_pixmap;
    QString m_key;
    int m_renders = 0;
};
