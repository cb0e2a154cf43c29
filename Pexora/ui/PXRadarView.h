#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <memory>

class PXRadarFrame;
class QPainter;

// The radar scope: a glowing disc, 72 rim ticks, guide rings and a cross, one blip per device
// (placed by index, so the same counts always give the same picture) and, while scanning, a
// sweep that turns clockwise once every 3.2 seconds in the same phase on every radar. It
// animates only while scanning, visible and motion is not reduced; the static layers are
// cached per size, pixel ratio and tint, so a frame draws only the sweep, blips and centre.
class PXRadarView : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { idle, scanning, complete };

    struct Blip {
        double angle = 0;    // radians, clockwise from +x in y-down coordinates
        double distance = 0; // fraction of the scope radius
        QColor color;
        friend bool operator==(const Blip &, const Blip &) = default;
    };

    struct Geometry {
        QPointF centre;
        qreal r0 = 0; // half the canvas side
        qreal R = 0;  // the scope radius, 0.84 r0
        friend bool operator==(const Geometry &, const Geometry &) = default;
    };

    struct Tick {
        QLineF line;
        bool major = false;
    };

    struct Frame {
        Mode mode = Mode::idle;
        QColor tint;
        QList<Blip> blips;
        double sweep = 0;
        bool reduceMotion = false;
    };

    static constexpr int cameraCap = 16;
    static constexpr int possibleCap = 12;
    static constexpr int otherCap = 24;
    static constexpr int tickCount = 72;
    static constexpr double sweepPeriod = 3.2;
    static constexpr double trailFraction = 0.28;

    PXRadarView(Mode mode, const QColor &tint, qint64 cameras = 0, qint64 possible = 0, qint64 other = 0,
                QWidget *parent = nullptr);
    ~PXRadarView() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    void setCounts(qint64 cameras, qint64 possible, qint64 other);
    qint64 cameras() const { return m_cameras; }
    qint64 possible() const { return m_possible; }
    qint64 other() const { return m_other; }
    // Whether the sweep is running now (scanning, motion allowed, and shown).
    bool isRunning() const;

    static bool isAnimating(Mode mode, bool reduceMotion);
    // `referenceSeconds` since 1 January 2001 UTC; straight up when not animating.
    static double sweepAngle(double referenceSeconds, bool animating);
    static QList<Blip> blips(qint64 cameras, qint64 possible, qint64 other);
    // Strength of a blip: full as the sweep passes it, fading to 0.3 over about 61% of a turn.
    static double blipFade(double sweep, double blipAngle, Mode mode, bool reduceMotion);
    static Geometry geometry(QSizeF canvas);
    static QList<Tick> ticks(const Geometry &geometry);
    static QPointF blipPosition(const Geometry &geometry, const Blip &blip);

    // Disc, ticks, rings and cross: the part that never moves.
    static void drawStatic(QPainter &painter, QSizeF canvas, const QColor &tint);
    // Sweep, blips and centre; `cache` keeps the sweep's tables and the blip sprites between frames.
    static void drawDynamic(QPainter &painter, QSizeF canvas, const Frame &frame, PXRadarFrame *cache = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {300, 300}; }
    QSize minimumSizeHint() const override { return {60, 60}; }

    // How often the static layer was rendered: a cache check for tests.
    int staticRenderCount() const { return m_staticRenders; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF canvasRect() const;
    void updateSubscription();
    static void paintParts(QPainter &painter, const Geometry &geometry, const Frame &frame, PXRadarFrame &cache,
                           const QRect &written, qreal devicePixelRatio, const QRectF &clip);


    Mode m_mode;
    QColor m_tint;
    qint64 m_cameras;
    qint64 m_possible;
    qint64 m_other;
    QPixmap m_static;
    QColor m_staticTint;
    int m_staticRenders = 0;
    std::unique_ptr<PXRadarFrame> m_frame;
};
