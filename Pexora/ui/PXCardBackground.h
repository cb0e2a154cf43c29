#pragma once

#include "Pexora/ui/PXLayerCache.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

// The translucent card that rows and panels sit on: a faint white fill, an optional tint that
// fades out by the middle of the card, and a 1-point border that is brighter at the top. As a
// widget it is a container: give it a layout and put the card's content in it. The card is
// drawn once per size, pixel ratio, radius and tint; repaints (say, for something animating on
// it) copy only the exposed rectangles.
class PXCardBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal tintOpacity = 0.14;
    static constexpr qreal borderTopOpacity = 0.14;
    static constexpr qreal borderBottomOpacity = 0.04;

    explicit PXCardBackground(qreal radius, std::optional<QColor> tint = std::nullopt, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(std::optional<QColor> tint);

    static void paint(QPainter &painter, const QRectF &rect, qreal radius, const std::optional<QColor> &tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    std::optional<QColor> m_tint;
    PXLayerCache m_cache;
};
