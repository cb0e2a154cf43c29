#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

// Drawing that reaches beyond a widget's frame without changing the layout around it (a glow,
// a shadow, a pulse ring). It is a sibling stacked right under its target, covering the
// target's geometry grown by `margins`, that follows the target's moves, size, visibility and
// parent, and ignores the mouse. Like any child it is clipped by the parent, so a parent must
// leave room around a target whose drawing reaches out.
class PXOverhang : public QWidget
{
public:
    // Paints in the overhang's coordinates; `targetRect` is where the target lies in them.
    using PaintFunction = std::function<void(QPainter &, const QRectF &targetRect)>;

    PXOverhang(QWidget *target, QMargins margins, PaintFunction paint);

    void setMargins(QMargins margins);
    QMargins margins() const { return m_margins; }
    QRectF targetRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    QPointer<QWidget> m_target;
    QMargins m_margins;
    PaintFunction m_paint;
};
