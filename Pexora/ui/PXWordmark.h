#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

class PXOverhang;
class QPainter;

// The product's logotype: a glowing brand-gradient glyph with a camera and an amber dot, and
// the name in two runs, white then accent. Every length follows `size`.
class PXWordmark : public QWidget
{
    Q_OBJECT
public:
    explicit PXWordmark(qreal size, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    void setMarkSize(qreal size);

    struct Layout {
        QSizeF size;
        QRectF glyph;      // the rounded square
        qreal glyphRadius;
        qreal symbolPointSize;
        QRectF dot;        // the amber dot
        QPointF nameBaseline;
        QFont nameFont;
        QString firstRun;
        QString secondRun;
        qreal glowRadius;
    };
    static Layout layout(qreal size);
    static void paint(QPainter &painter, const Layout &layout);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintGlow(QPainter &painter, const QRectF &target);

    qreal m_size;
    PXOverhang *m_glow = nullptr;
    QImage m_glowCache;
};
