#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// Makes a widget that stands for something still loading breathe: its opacity swings between
// 1.0 and 0.45 every 0.9 seconds, easing in and out, while it is shown; with reduce motion on it
// rests at 0.7. The pulse belongs to the widget and ends with it.
class Pulse : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal high = 1.0;
    static constexpr qreal low = 0.45;
    static constexpr qreal still = 0.7;
    static constexpr int halfPeriodMs = 900;

    static Pulse *apply(QWidget *widget);

    qreal opacity() const;
    bool isAnimating() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Pulse(QWidget *widget);
    void update();

    QPointer<QWidget> m_widget;
    QGraphicsOpacityEffect *m_effect;
    QVariantAnimation *m_animation;
};
