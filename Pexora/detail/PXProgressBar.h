#pragma once

#include <QColor>
#include <QWidget>

// A thin linear progress bar: a faint capsule track with the done fraction filled in the tint.
class PXProgressBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal barHeight = 4;
    static constexpr qreal trackOpacity = 0.1;

    explicit PXProgressBar(const QColor &tint, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // 0...1; anything outside is clamped.
    void setValue(double value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    double m_value = 0;
};
