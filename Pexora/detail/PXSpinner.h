#pragma once

#include <QColor>
#include <QWidget>

// A small indeterminate activity indicator: a short arc that turns while the spinner is shown.
// It runs on the interface's one animation clock and only while visible; with reduced motion it
// stands still.
class PXSpinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal smallSize = 16;
    static constexpr double turnSeconds = 0.9;

    explicit PXSpinner(const QColor &tint, qreal size = smallSize, QWidget *parent = nullptr);

    QColor tint() const { return m_tint; }
    // The arc's start, in degrees clockwise from twelve o'clock, `seconds` into the turn.
    static qreal angleAt(double seconds);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    qreal m_size;
};
