#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <array>

class QPainter;

// Three bottom-aligned bars, 6, 10 and 14 points tall; the first `level` are lit.
class PXSignalBars : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barCount = 3;
    static constexpr qreal barWidth = 4;
    static constexpr qreal barSpacing = 2;
    static constexpr qreal height = 14;
    static constexpr qreal unlitOpacity = 0.14;

    PXSignalBars(qint64 level, const QColor &tint, QWidget *parent = nullptr);

    qint64 level() const { return m_level; }
    void setLevel(qint64 level);
    void setTint(const QColor &tint);

    struct State {
        std::array<bool, barCount> lit{};
        friend bool operator==(const State &, const State &) = default;
    };
    // Bar i is lit when i < level; the level is compared, never clamped.
    static State computeBarsState(qint64 level);
    // Bar i within a 16 by 14 frame at `origin`.
    static QRectF barRect(int index, QPointF origin = {});
    static void drawBars(QPainter &painter, const QRectF &rect, const State &state, const QColor &tint);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_level;
    QColor m_tint;
};
