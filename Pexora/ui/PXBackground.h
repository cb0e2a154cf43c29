#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <array>

// The full-window background of every screen: a dark blue mesh gradient, a fine grid that fades
// out from the top centre, and a soft glow of the screen's colour rising from the top edge.
// Screens place it back-most and build their content on it. It is static: the whole picture is
// rendered once per size, device pixel ratio and glow, and paint only copies the exposed part.
class PXBackground : public QWidget
{
    Q_OBJECT
public:
    struct MeshPoint {
        QPointF position; // unit coordinates of the view, y downward
        QColor color;
    };

    static constexpr qreal gridSpacing = 28;
    static constexpr qreal gridLineWidth = 0.5;
    static constexpr qreal gridOpacity = 0.035;
    static constexpr qreal maskInnerRadius = 40;
    static constexpr qreal maskMiddleRadius = 380;
    static constexpr qreal maskOuterRadius = 720;
    static constexpr qreal glowOpacity = 0.18;
    static constexpr qreal glowRadius = 440;
    static constexpr qreal glowCentreY = -0.08; // in view heights

    explicit PXBackground(const QColor &glow, QWidget *parent = nullptr);

    // A full-window screen's page: a background with `glow` that fills `screen`, and on it a
    // column centred across the width, at most `maxWidth` wide. Returns the column.
    static QWidget *centredColumn(QWidget *screen, const QColor &glow, int maxWidth);

    QColor glow() const { return m_glow; }
    void setGlow(const QColor &glow);

    // The 3 by 3 control points, row by row from the top.
    static const std::array<MeshPoint, 9> &meshPoints();
    // The mesh colour at a point of the view in unit coordinates.
    static QColor meshColorAt(QPointF unit);
    // Positions of the grid lines along an edge of `extent` points: 0, 28, ... up to `extent`.
    static QList<qreal> gridLines(qreal extent);
    // Opacity of the grid's radial mask at `distance` points from the top-centre point.
    static qreal gridMaskOpacity(qreal distance);

    // The whole background for a view of `logicalSize` at `devicePixelRatio`.
    static QImage render(QSize logicalSize, qreal devicePixelRatio, const QColor &glow);

    // How often the picture was rendered: a cache check for tests.
    int renderCount() const { return m_renderCount; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_glow;
    QPixmap m_cache;
    QColor m_cacheGlow;
    int m_renderCount = 0;
};
