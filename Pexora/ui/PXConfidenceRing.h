#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

class PXOverhang;
class QPainter;

// A circular confidence gauge: a faint track, a glowing arc from twelve o'clock clockwise over
// the clamped percentage, and the unclamped number with a percent sign in the middle.
class PXConfidenceRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal lineWidth = 5;
    static constexpr qreal trackOpacity = 0.08;
    static constexpr qreal glowOpacity = 0.6;
    static constexpr qreal glowRadius = 6;

    PXConfidenceRing(qint64 value, const QColor &tint, qreal size, QWidget *parent = nullptr);

    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    qreal ringSize() const { return m_size; }

    struct State {
        qreal fraction = 0;      // of the full turn, clamped to 0...1
        QString label;           // the value, unclamped
        QString accessibleValue; // the value followed by " percent"
        friend bool operator==(const State &, const State &) = default;
    };
    static State computeRingState(qint64 value);
    // The arc's outline, from twelve o'clock clockwise; empty for a zero fraction.
    static QPainterPath arcPath(const QRectF &circle, qreal fraction);
    static void drawLabel(QPainter &painter, const QRectF &frame, const State &state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintRing(QPainter &painter, const QRectF &frame);

    qint64 m_value;
    QColor m_tint;
    qreal m_size;
    PXOverhang *m_ring = nullptr;
    QImage m_glowCache;
    QString m_glowKey;
};
