#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPointF>
#include <QPointer>

#include <functional>

class QVariantAnimation;
class QWidget;

// How a view enters and leaves: a fade, optionally combined with a scale about its centre or a
// move from an offset. Showing makes the widget visible at once and animates it in; hiding
// animates it out and then hides it. With reduced motion both happen at once. The effect stays on
// the widget only while it moves.
class PXTransition : public QGraphicsEffect
{
    Q_OBJECT
public:
    struct Spec {
        qreal fromScale = 1;     // the scale of the hidden state
        QPointF fromOffset;      // where the hidden state sits, relative to the shown one
        int durationMs = 250;
        QEasingCurve easing = QEasingCurve::InOutQuad;
    };

    // A fade.
    static Spec fade(int durationMs = 250);
    // A fade with a scale from `scale` about the centre, on the given spring.
    static Spec fadeScale(qreal scale, double response, double dampingFraction);
    // A fade with a move in from `offset`.
    static Spec fadeMove(QPointF offset, int durationMs = 250);

    // Shows or hides `widget` with `spec`; a call while a transition runs turns it around.
    // `done` runs once the widget has arrived (at once without motion), unless it is turned
    // around first.
    static void setShown(QWidget *widget, bool shown, const Spec &spec, std::function<void()> done = {});
    // The widget is shown or on its way in.
    static bool isShown(const QWidget *widget);

    qreal progress() const { return m_progress; }

protected:
    void draw(QPainter *painter) override;

private:
    PXTransition(QWidget *widget, const Spec &spec);
    void run(bool shown);
    void settle();
    void setProgress(qreal progress);

    QPointer<QWidget> m_widget;
    Spec m_spec;
    qreal m_progress = 1;
    bool m_target = true;
    QVariantAnimation *m_animation = nullptr;
    std::function<void()> m_done;
};
