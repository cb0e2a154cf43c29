#pragma once

#include <QColor>
#include <QWidget>

class PXOverhang;

// A 7-point status dot that pulses while its subject is live: a fainter ring grows out of it to
// 2.6 times its size and fades, every 1.4 seconds. The ring draws beyond the dot's frame without
// taking layout space. With reduced motion the dot stays still.
class PXLiveDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal dotSize = 7;
    static constexpr qreal pulseScale = 2.6;
    static constexpr double pulseDuration = 1.4;
    static constexpr qreal restOpacity = 0.9;
    static constexpr qreal pulseFillOpacity = 0.5;

    PXLiveDot(const QColor &tint, bool isActive, QWidget *parent = nullptr);

    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    bool isActive() const { return m_active; }
    // A change runs the update step; setting the same value does nothing.
    void setActive(bool active);
    bool isPulsing() const { return m_pulse; }

    // The update step, run when the dot is shown and whenever `isActive` changes.
    static bool shouldPulse(bool isActive, bool reduceMotion) { return isActive && !reduceMotion; }

    struct PulseFrame {
        qreal scale = 1;
        qreal opacity = restOpacity;
        friend bool operator==(const PulseFrame &, const PulseFrame &) = default;
    };
    // The pulse ring `elapsed` seconds into the pulse; at rest (pulse off) it hides behind the dot.
    static PulseFrame pulseFrame(bool pulse, double elapsed);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void runUpdateStep();
    void paintPulse(QPainter &painter, const QRectF &dotRect);

    QColor m_tint;
    bool m_active;
    bool m_pulse = false;
    double m_pulseStart = 0;
    PXOverhang *m_ring = nullptr;
};
