/*
 * Declares a fixed-size widget that shows a confidence value as a row of capsule segments. State
 * computation, sizing and drawing are static, so they work without an instance. The widget itself
 * only keeps the value, tint and segment width and passes them through those statics when it
 * paints.
 */
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

// Five capsule segments that light up with a confidence percentage, 20 points per segment.
class PXConfidenceMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int segmentCount = 5;
    static constexpr qreal segmentHeight = 4;
    static constexpr qreal segmentSpacing = 2;
    static constexpr qreal unlitOpacity = 0.12;

    PXConfidenceMeter(qint64 value, const QColor &tint, qreal segmentWidth, QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    struct State {
        int litSegments = 0;
        friend bool operator==(const State &, const State &) = default;
    };
    // Clamped to 0...100, then ceil(value / 20): any non-zero confidence lights a segment.
    static State computeMeterState(qint64 value);
    // The size depends only on the segment width: segmentCount widths plus the gaps between them,
    // and segmentHeight tall.
    static QSizeF meterSize(qreal segmentWidth);
    static void drawMeter(QPainter &painter, const QRectF &rect, const State &state, const QColor &tint,
                          qreal segmentWidth);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_value;
    QColor m_tint;
    qreal m_segmentWidth;
};
